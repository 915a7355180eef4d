// Fuzz target: whatever a faulty receiver sends, the reply reception, boot-mode entry and upload
// never crash, always come to an end, and never report a flash or an upload that the
// receiver did not confirm.
//
// Input layout: byte 0 picks the scenario; the rest is the receiver's output, cut into chunks by
// 0xFE bytes, each chunk arriving a little later than the one before (the byte after 0xFE gives
// the gap in units of 37 ms).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "procedures/BootMode.h"
#include "procedures/ReceiverLine.h"
#include "procedures/Upload.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RecordingView.h"
#include "tests/support/VirtualHost.h"

namespace {

const std::string Image = ":020000040000FA\r\n:0400000001020304F2\r\n\n:0400100005060708C6\n:00000001FF";
constexpr int MaxSteps = 20000;

void Schedule(const uint8_t* data, size_t size) {
    int32_t at = VirtualHost().Now();
    std::string chunk;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFE && i + 1 < size) {
            FakeSerial().Arrive(at, chunk);
            chunk.clear();
            at += 37 * data[++i];
        } else {
            chunk.push_back(static_cast<char>(data[i]));
        }
    }
    FakeSerial().Arrive(at, chunk);
}

// Runs between two passes of a wait. While bytes are still to come, moves the virtual clock on to
// the next one's arrival, by a second at most: until then every read comes back empty and only the
// clock tells the passes apart (the wait's status line changes once a second; its limit ends the
// wait less than a second late, and a byte still lands in the wait it would have). Once nothing
// more can arrive, a wait can only run out, so the clock moves past the longest limit there is
// and the wait ends at its next check. Without this, the 3000-second wait for the flash status
// takes 300,000 passes of one 10-ms read each.
constexpr int32_t LongestSkipWhileBytesComeMs = 1000;
constexpr int32_t SkipWhenSilentMs = 3000 * 1000;

void SkipToNextArrival() {
    const int32_t now = VirtualHost().Now();
    const auto next = FakeSerial().NextArrivalMs();
    if (!next) {
        VirtualHost().Advance(SkipWhenSilentMs);
        return;
    }
    const int32_t until = std::min(*next, now + LongestSkipWhileBytesComeMs);
    if (until > now) VirtualHost().SetNow(until);
}

bool Contains(const uint8_t* data, size_t size, const std::string& text) {
    return std::string(reinterpret_cast<const char*>(data), size).find(text) != std::string::npos;
}

void Fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TVirtualHostScope host;
    VirtualHost().OnProcessMessages = SkipToNextArrival;
    TRecordingSink sink;
    TRecordingView view;
    ResetFakeSerial();
    TReceiverLine line;  // a fresh line and procedures per input
    TBootModeEntry boot;
    TImageUpload upload;
    FakeSerial().RecordCalls = false;
    view.Port = "ttyFUZZ";
    const uint8_t scenario = data[0] % 3;
    ++data;
    --size;

    try {
        if (scenario == 0) {
            boot.PortText = view.Port;
            BootModeStep(boot, line, view);  // opens the port and sends nothing yet
            Schedule(data, size);
            int steps = 0;
            while (boot.State != BootState::Established && boot.State != BootState::Failed && steps++ < MaxSteps) {
                BootModeStep(boot, line, view);
                VirtualHost().Advance(20);
            }
            if (boot.State != BootState::Established && boot.State != BootState::Failed)
                Fail();  // the 60-second limit always ends the run
            if (boot.State == BootState::Established && (line.ReplyText.size() < 11 || line.ReplyText[0] != '+'))
                Fail();
        } else {
            line.CommPort.SetPortName("/dev/ttyFUZZ");
            line.CommPort.Open();
            Schedule(data, size);
            upload.ImageData = reinterpret_cast<const uint8_t*>(Image.data());
            upload.ImageSize = static_cast<int32_t>(Image.size());
            upload.FlashAfterUpload = scenario == 1;
            upload.RestartAfterUpload = true;
            upload.State = UploadState::Start;
            int steps = 0;
            // "R" is resent after each 1000-second time-out; a few rounds are enough.
            while (upload.State != UploadState::Done && upload.State != UploadState::Failed && steps++ < 12) {
                const UploadState before = upload.State;
                UploadStep(upload, line);
                VirtualHost().Advance(20);
                // Once the receiver has said all it will say, a step that changed nothing is a wait
                // that ran out; every further one would too.
                if (upload.State == before && !FakeSerial().HasPendingInput()) break;
            }
            if (upload.State == UploadState::Done && upload.FlashAfterUpload &&
                !Contains(data, size, "Verifying Flash ROM...Ok"))
                Fail();
            if (upload.State == UploadState::Done && upload.LinesSent != 4) Fail();
        }
    } catch (const ECommError&) {
        // The fake device never fails here.
        Fail();
    }
    if (FakeSerial().BlockedForever) Fail();
    return 0;
}
