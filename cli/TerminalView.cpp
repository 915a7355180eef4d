#include "cli/TerminalView.h"

#include <utility>

#include "host/HostServices.h"
#include "procedures/UpgradeState.h"

namespace {

enum { FlashFirmwareBox = 2, ResetSettingsBox = 3 };

const char* const WaitingNotice = "Trying to enter boot mode... please wait...";
const char* const PowerCycleAdvice[] = {
    "The receiver could not be switched to 'Boot mode' using the ",
    "serial link. Please switch off the receiver, wait approximately 5 ",
    "seconds, and switch it back on. 'Boot mode' should then be ",
    "established.",
};

// The wizard's current-action texts that start each part of page 5.
const char* const FirmwareTitle = "Uploading firmware...";
const char* const SettingsResetTitle = "Clearing NVRAM";
const char* const RestartTitle = "Erasing, Restarting and Reconfiguring...";
// The wizard's closing words point to its Finish button; a terminal has none, and the session
// ends with its own result line instead.
const char* const FinishButtonText = "Completed! Press Finish to terminate.";

// The bytes of the image sent so far, while an upload run has an image in hand.
std::optional<TTransfer> CurrentTransfer() {
    if (UploadState < UploadResetLineCount || UploadState > UploadDone || ImageData == nullptr ||
        ImageCursor == nullptr)
        return std::nullopt;
    return TTransfer{ImageCursor - ImageData, ImageTotal};
}

double CurrentLineBytesPerSecond() {
    const DCB& line = CommPort.LineSettings();
    return LineBytesPerSecond(line.BaudRate, line.ByteSize, line.Parity, line.StopBits);
}

}  // namespace

TTerminalView::TTerminalView(const TCliOptions& options, TRunOutput& output, std::function<bool()> cancelSignalled)
    : FOptions(options), FOutput(output), FCancelSignalled(std::move(cancelSignalled)) {}

std::string TTerminalView::PortText() { return FOptions.Port; }

// The same words reach the activity log.
void TTerminalView::SetLabel1Caption(const std::string&) {}

void TTerminalView::SetMemo4Visible(bool visible) {
    if (visible && !FMemo4Visible) FOutput.Notice(WaitingNotice);
    FMemo4Visible = visible;
}

void TTerminalView::SetMemo5Visible(bool visible) {
    if (visible && !FMemo5Visible) {
        std::string advice;
        for (const char* line : PowerCycleAdvice) advice += line;
        FOutput.Notice(advice);
    }
    FMemo5Visible = visible;
}

// "Established communication" in the activity log says it.
void TTerminalView::SetMemo6Visible(bool) {}

void TTerminalView::SetPanelVisible(int, bool) {}
void TTerminalView::MovePanel(int, int, int) {}
void TTerminalView::SetButtonEnabled(int, bool) {}
void TTerminalView::SetButtonCaption(int, const std::string&) {}

bool TTerminalView::CheckBoxChecked(int box) {
    if (box == FlashFirmwareBox) return FOptions.Firmware;
    if (box == ResetSettingsBox) return FOptions.Reset;
    return false;
}

void TTerminalView::ClearActionBox() {}

// Each text ends in a line feed; "\n" alone is an empty line, which a terminal does not need.
void TTerminalView::AppendActionText(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line == FinishButtonText) continue;
        if (line == FirmwareTitle) FRun = TRunKind::Firmware;
        if (line == SettingsResetTitle) FRun = TRunKind::SettingsReset;
        if (line == FirmwareTitle || line == SettingsResetTitle) FRestartAnnounced = false;
        if (line == RestartTitle) FRestartAnnounced = true;
        FOutput.Action(line);
    }
}

// Called after every step of an upload run and on every pass of the final wait. The wait for the
// restart begins where the bar falls back to 0 after the settings-reset run's last step.
void TTerminalView::SetProgress(int percent) {
    NoteUploadState();
    if (FRestartAnnounced && percent < FLastPercent) {
        FRestartAnnounced = false;
        FRun = TRunKind::Restart;
    }
    FLastPercent = percent;
    // The wait for the restart measures time, not bytes.
    const std::optional<TTransfer> transfer = FRun == TRunKind::Restart ? std::nullopt : CurrentTransfer();
    FOutput.Progress(FTracker.Update(FRun, percent, transfer, HostClockMs(), CurrentLineBytesPerSecond()));
}

// The upload's state after a step tells what the receiver was told: "W" on entering state 6, "S"
// on reaching 8 with the restart asked for. The firmware run is the one that flashes; the
// settings-reset run is the other.
void TTerminalView::NoteUploadState() {
    if (FlashAfterUpload && UploadState >= UploadFlashing && UploadState <= UploadDone) FFacts.FlashCommandSent = true;
    if (UploadState != UploadDone) return;
    if (FlashAfterUpload)
        FFacts.FirmwareFlashed = true;
    else
        FFacts.SettingsReset = true;
    if (RestartAfterUpload) FFacts.Restarted = true;
}

// The progress shows the percentage.
void TTerminalView::SetPercentLabel(const std::string&) {}
void TTerminalView::SetWindowHeight(int) {}
void TTerminalView::SetLogVisible(bool) {}

bool TTerminalView::AskYesNo(const std::string&, const std::string&) { return FCancelSignalled(); }

void TTerminalView::CloseMainWindow() {}
void TTerminalView::ShowReleaseNotes(const TResourceBlock&) {}
