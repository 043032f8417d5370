#include "smm/print/format_engine.h"

const CHAR8* const StatusNameTable[StatusNameCount] = {
    "Success",                 // 0
    "Warning Unknown Glyph",   // warning 1
    "Warning Delete Failure",  // warning 2
    "Warning Write Failure",   // warning 3
    "Warning Buffer Too Small",// warning 4
    "Warning Stale Data",      // warning 5
    "Load Error",              // error 1
    "Invalid Parameter",       // error 2
    "Unsupported",             // error 3
    "Bad Buffer Size",         // error 4
    "Buffer Too Small",        // error 5
    "Not Ready",               // error 6
    "Device Error",            // error 7
    "Write Protected",         // error 8
    "Out of Resources",        // error 9
    "Volume Corrupt",          // error 10
    "Volume Full",             // error 11
    "No Media",                // error 12
    "Media changed",           // error 13
    "Not Found",               // error 14
    "Access Denied",           // error 15
    "No Response",             // error 16
    "No mapping",              // error 17
    "Time out",                // error 18
    "Not started",             // error 19
    "Already started",         // error 20
    "Aborted",                 // error 21
    "ICMP Error",              // error 22
    "TFTP Error",              // error 23
    "Protocol Error",          // error 24
    "Incompatible Version",    // error 25
    "Security Violation",      // error 26
    "CRC Error",               // error 27
    "End of Media",            // error 28
    "Reserved (29)",           // error 29
    "Reserved (30)",           // error 30
    "End of File",             // error 31
    "Invalid Language",        // error 32
    "Compromised Data",        // error 33
};
