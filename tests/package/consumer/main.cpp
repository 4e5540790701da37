// Calls one function of each family of libnbfunc's interface through its
// installed headers, as a host does, and checks each answer. Prints one
// line per family and exits 0 when every answer was right.
#include <AudioPolicyInterface.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <hardware/sensors.h>
#include <input/Input.h>
#include <utils/RefBase.h>
#include <utils/String8.h>
#include <utils/StrongPointer.h>

// Every installed public header, so that one needing a file that is not
// installed fails here.
#include "audio/common/AudioParameter.h"
#include "audio/common/SmartID.h"
#include "audio/common/Tokenizer.h"
#include "audio/mixer/AudioFlingerUtil.h"
#include "audio/policy/AudioPolicyManagerUtil.h"
#include "dualinstance/DualInstance.h"
#include "dualinstance/ExtUserId.h"
#include "dualinstance/InstancePath.h"
#include "dualinstance/WhiteList.h"
#include "input/InputWindowData.h"
#include "input/TouchInputMapperUtil.h"
#include "sensor/EventRotation.h"
#include "sensor/ExternalSensorEventPollingDevice.h"
#include "sensor/ExternalSensorInterface.h"

namespace {

int failures = 0;

void report(const char* family, bool ok, const std::string& detail) {
    printf("%s %s: %s\n", ok ? "ok" : "FAILED", family, detail.c_str());
    if (!ok) ++failures;
}

// The policy's client interface: keeps the last message it was handed.
class Client : public android::AudioPolicyClientInterface {
public:
    void setParameters(audio_io_handle_t, const android::String8& text, int) override {
        last = text.c_str();
    }
    std::string last;
};

}  // namespace

int main() {
    android::AudioParameter param(android::String8("b=2;a=1;;b=3"));
    std::string normal = param.toString().c_str();
    report("parameters", normal == "a=1;b=3", normal);

    uint32_t first = 0x1234, second = 0;
    android::enableSmartID(&first, &second, 4242);
    uint32_t back1 = first, back2 = second, pid = 0;
    android::AudioFlingerUtil::checkSmartID(&back1, &back2, &pid);
    report("creator pid", pid == 4242, "pid " + std::to_string(pid));

    Client client;
    android::AudioPolicyManagerUtil policy(&client);
    policy.setDeviceConnectionState(17, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, "1>2:7:1", 0, 0);
    report("policy", client.last.find("smartaudio=1") != std::string::npos,
           "message \"" + client.last + "\"");

    android::sp<android::AudioFlingerUtil> mixer = new android::AudioFlingerUtil();
    int smart = mixer->setParameters(android::String8(client.last.c_str()));
    report("mixer", smart == 1, "setParameters " + std::to_string(smart));

    int real = getRealUserId(12);
    char path[64] = "/data/data/alpha.notes";
    redirect2DualInstancePath(path, 0);
    report("dual instance", real == 1 && strcmp(path, "/data/data/alpha.notes/.1") == 0,
           "real user " + std::to_string(real) + ", path " + path);

    sensors_event_t event;
    memset(&event, 0, sizeof event);
    event.type = 1;  // accelerometer
    event.data[0] = 1.0f;
    int turned = processEventBeforeSend(&event, 2);
    report("sensor", turned == 1 && event.data[0] == -1.0f,
           "turned " + std::to_string(turned) + ", x " + std::to_string(event.data[0]));
    report("sensor device", getExternalSensorDevice() != nullptr, "getExternalSensorDevice");

    android::sp<android::InputWindowData> window = new android::InputWindowData();
    window->setValues(2.0f, 10.0f, 20.0f);
    int x = 30, y = 60;
    window->adjustPoint(&x, &y);
    report("input", x == 10 && y == 20, std::to_string(x) + "," + std::to_string(y));

    return failures == 0 ? 0 : 1;
}
