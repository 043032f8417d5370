// The registered sections and HOB decoders. A new model adds its section
// file and one line to the right list; the order is the report order.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

const std::vector<Section>& Sections() {
  static const std::vector<Section> sections = {
      RunSection(),
      OriginSection(),
      PpiSection(),
      VariablesSection(),
      PciSection(),
      CmosSection(),
      HobFaultSection(),
      ResetSection(),
      HobReportSection(),
      ChipsetSection(),
      SuperIoSection(),
      SmbusSection(),
      DecisionsSection(),
      ResetDecisionSection(),
      PlatformControlSection(),
      FaultReportSection(),
      TimelineSection(),
  };
  return sections;
}

const std::vector<HobDecoder>& HobDecoders() {
  static const std::vector<HobDecoder> decoders = {
      FlexIoConfigHobDecoder(),
      RootPortDeviceHobDecoder(),
      PadUnlockHobDecoder(),
  };
  return decoders;
}

}  // namespace flexio_sim
