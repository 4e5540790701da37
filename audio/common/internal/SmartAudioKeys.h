// The keys of the multi-display audio messages that the policy service
// sends to the mixer service, in one place so that the writer and the
// reader cannot drift apart.
//
// Every message carries "smartaudio=1". The five kinds, as
// AudioParameter::toString writes them (keys in strcmp order; brackets mark
// optional pairs):
//
//   create screen   smartaudio=1;smartcreatescreen=S;smartdisplay=D
//   remove screen   smartaudio=1;smartdisplay=D;smartremovescreen=S
//   mute            smartaudio=1;smartdisplay=D;smartmute=M;smartmutescreen=S
//   display change  smartaudio=1;smartdst=S2;smartdstdisplay=D2[;smartoutput=O];
//                   smartpids=P;smartsrc=S1;smartsrcdisplay=D1[;smartstream=11]
//   disconnect      smartaudio=1[;smartoutput=O]
//
// Values are decimal 32-bit integers; "smartpids" is a list of them joined
// by ",", where the single id -1 asks for the destination stack to be
// emptied.
#pragma once

namespace android {

constexpr char kAudio[] = "smartaudio";                // always 1
constexpr char kDisplay[] = "smartdisplay";            // display of create/remove/mute; < 0: all
constexpr char kCreateScreen[] = "smartcreatescreen";  // stack now registered on kDisplay
constexpr char kRemoveScreen[] = "smartremovescreen";  // stack gone from kDisplay; -1: the display
constexpr char kMuteScreen[] = "smartmutescreen";      // stack whose mute state is set
constexpr char kMute[] = "smartmute";                  // 1 muted, 0 not
constexpr char kSrcDisplay[] = "smartsrcdisplay";      // display the ids leave
constexpr char kSrc[] = "smartsrc";                    // stack the ids leave; -1: all but kDst
constexpr char kDstDisplay[] = "smartdstdisplay";      // display the ids join
constexpr char kDst[] = "smartdst";                    // stack the ids join
constexpr char kPids[] = "smartpids";                  // ids joined by ","; "-1": clear kDst
constexpr char kOutput[] = "smartoutput";              // host's output handle, when not -1
constexpr char kStream[] = "smartstream";              // always kStreamValue

constexpr int kStreamValue = 11;

// Output device bits whose loss, or presence in the host's device mask,
// concerns external displays.
constexpr unsigned int kDeviceAuxDigital = 0x400;
constexpr unsigned int kDeviceRemoteSubmix = 0x8000;
constexpr unsigned int kExternalDeviceMask = kDeviceAuxDigital | kDeviceRemoteSubmix;

// The device value whose connection reports carry the policy commands.
constexpr unsigned int kCommandDevice = 17;

}  // namespace android
