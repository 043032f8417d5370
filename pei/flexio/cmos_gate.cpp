// CMOS byte 0x68 asks for the SMBus device tuning. The byte is selected once
// and its data port read up to three times: the first read is thrown away,
// then a 1 on the second read or a 2 on the third asks for tuning.
#include "pei/flexio/flexio_config.h"

BOOLEAN SmbusTuningRequested(VOID) {
  IoWrite8(CMOS_INDEX_PORT, CMOS_SMBUS_TUNING_INDEX);
  (VOID) IoRead8(CMOS_DATA_PORT);
  if (IoRead8(CMOS_DATA_PORT) == 1) return TRUE;
  return IoRead8(CMOS_DATA_PORT) == 2 ? TRUE : FALSE;
}
