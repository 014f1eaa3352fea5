// Dial-up service stand-in. This system has no remote access service, so the
// platform layer offers a library of our own with the six entry points the
// run time binds by name. Its phonebook is a text file, one entry name per
// line ("<config>/Ondravex/phonebook", or the file set below). A dial walks
// through the connection states over the clock (100 ms a state); a
// notifier, when given, hears each state as it is reached, on the window
// thread, when dialuppoll runs or a status is read. A hang-up takes 200 ms,
// after which the connection is gone.
//
// Records are byte layouts in the sizes the callers use, each starting with
// its u32 size:
//   dial parameters 1052: entry name +4 [257], phone number +261 [129],
//     callback number +390 [129], user name +519 [257], password +776 [257],
//     domain +1033 [16]
//   entry name 264: name +4 [257]
//   connection 412: handle +4 (u32), entry name +8 [257], device type +265
//     [17], device name +282 [129]
//   connection status 160: state +4 (u32), error +8 (u32), device type +12
//     [17], device name +29 [129]
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

constexpr uint32_t DIALPARAMS_SIZE = 1052, ENTRYNAME_SIZE = 264, CONNREC_SIZE = 412, CONNSTATUS_SIZE = 160;

// Results of the entry points.
enum : uint32_t {
  DIALUP_OK = 0,
  DIALUP_BADHANDLE = 6,
  DIALUP_BUFFERTOOSMALL = 603,
  DIALUP_BADSIZE = 632,
  DIALUP_NOENTRY = 623,
  DIALUP_BADPARAM = 87,
};

// Connection states that matter to callers.
enum : uint32_t { DIALSTATE_CONNECTED = 8192, DIALSTATE_DISCONNECTED = 8193 };

using dialnotifier = void (*)(uint32_t conn, uint32_t message, uint32_t state, uint32_t error, uint32_t exterror);

// The six entry points, by the names the run time binds.
using dialfn = uint32_t (*)(void* extensions, const char* phonebook, const uint8_t* params, uint32_t notifiertype,
                            dialnotifier notifier, uint32_t* conn);
using hangupfn = uint32_t (*)(uint32_t conn);
using enumentriesfn = uint32_t (*)(void* reserved, const char* phonebook, uint8_t* entries, uint32_t* bytes,
                                   uint32_t* count);
using enumconnsfn = uint32_t (*)(uint8_t* conns, uint32_t* bytes, uint32_t* count);
using connstatusfn = uint32_t (*)(uint32_t conn, uint8_t* status);
using errorstringfn = uint32_t (*)(uint32_t code, char* buffer, uint32_t size);

using dialupproc = void (*)();
// The stand-in library: the entry point of a name ("RasDialA",
// "RasHangUpA", "RasEnumEntriesA", "RasEnumConnectionsA",
// "RasGetConnectStatusA", "RasGetErrorStringA"), or null.
dialupproc dialuplibrary(const char* name);

// Delivers the notifications of states reached by now.
void dialuppoll();
// The phonebook file (empty: the default place).
void dialupsetphonebook(const std::string& path);
// Forgets every connection (tests).
void dialupreset();

}  // namespace vendrika
