// The board's description of its six flexible I/O ports: which detect pins each
// port has, how the three sampled levels map to a port mode, which output pads
// a port drives, and the further board pins that get a working configuration.
// Tables are walked in stored order and end with a marker record.
#include "pei/flexio/flexio_config.h"

namespace {

constexpr UINT32 kEnd = kSignalRowEnd;

const SignalRow kNoSignals[] = {
    {kEnd, kEnd, kEnd, kEnd, {0, 0, 0, 0}},
};

const SignalRow kPort2Signals[] = {
    {0, 1, 1, 3, {0, 0, 0, 0}},
    {0, 0, 0, 0, {0, 0, 0, 0}},
    {1, 0, 0, 3, {0, 0, 0, 0}},
    {1, 1, 1, 3, {0, 0, 0, 0}},
    {0, 1, 1, 3, {0, 0, 0, 0}},
    {kEnd, kEnd, kEnd, kEnd, {0, 0, 0, 0}},
};

const SignalRow kPort4Signals[] = {
    {0, 1, 1, 3, {0, 0, 0, 0}},
    {0, 0, 0, 2, {0, 0, 0, 0}},
    {1, 0, 0, 0, {0, 0, 0, 0}},
    {1, 1, 1, 0, {0, 0, 0, 0}},
    {kEnd, kEnd, kEnd, kEnd, {0, 0, 0, 0}},
};

const SignalRow kPort5Signals[] = {
    {0, 0, 0, 3, {0, 0, 0, 0}},
    {1, 1, 1, 3, {0, 0, 0, 0}},
    {kEnd, kEnd, kEnd, kEnd, {0, 0, 0, 0}},
};

}  // namespace

const PortTableEntry PortTable[6] = {
    {0, kNoSignals},    {1, kNoSignals}, {2, kPort2Signals},
    {3, kNoSignals},    {4, kPort4Signals}, {5, kPort5Signals},
};

// Ports 2 and 4 repeat their second pin as the third; port 5 senses one pad three times.
const DetectPinRecord DetectPinTable[] = {
    {2, {0x030A0000, 0x030A0001, 0x030A0001}},
    {4, {0x030A0007, 0x030A0008, 0x030A0008}},
    {5, {0x03040000, 0x03040000, 0x03040000}},
    {kTableEnd, {0, 0, 0}},
};

// No port of this board drives output pads.
const OutputPadRecord OutputPadTable[] = {
    {kTableEnd, {0, 0, 0, 0}},
};

const BoardPinRecord BoardPinTable[] = {
    {1, {0x030A0000, 0x030A0001, 0x030A0001}},
    {7, {0x030A0007, 0x030A0008, 0x030A0008}},
    {6, {0x030A0007, 0x030A0008, 0x030A0008}},
    {kTableEnd, {0, 0, 0}},
};

const BoardTables ShippedBoardTables = {
    PortTable, sizeof(PortTable) / sizeof(PortTable[0]), DetectPinTable, OutputPadTable, BoardPinTable,
};

const SignalRow* FindSignalTableIn(const BoardTables* Tables, UINT8 Port) {
  for (UINTN i = 0; i < Tables->PortCount; ++i) {
    if ((UINT8)Tables->Ports[i].Port == Port) {
      return Tables->Ports[i].Signals;
    }
  }
  return NULL;
}

const DetectPinRecord* FindDetectPinsIn(const BoardTables* Tables, UINT8 Port) {
  for (const DetectPinRecord* r = Tables->DetectPins; r->Port != kTableEnd; ++r) {
    if (r->Port == Port) {
      return r;
    }
  }
  return NULL;
}

const OutputPadRecord* FindOutputPadsIn(const BoardTables* Tables, UINT8 Port) {
  for (const OutputPadRecord* r = Tables->OutputPads; r->Port != kTableEnd; ++r) {
    if (r->Port == Port) {
      return r;
    }
  }
  return NULL;
}

const SignalRow* FindSignalTable(UINT8 Port) { return FindSignalTableIn(&ShippedBoardTables, Port); }
const DetectPinRecord* FindDetectPins(UINT8 Port) { return FindDetectPinsIn(&ShippedBoardTables, Port); }
const OutputPadRecord* FindOutputPads(UINT8 Port) { return FindOutputPadsIn(&ShippedBoardTables, Port); }
