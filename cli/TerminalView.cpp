#include "cli/TerminalView.h"

#include <utility>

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

// The bytes of the image sent so far, while an upload run has an image in hand.
std::optional<TTransfer> CurrentTransfer() {
    if (UploadState < UploadResetLineCount || UploadState > UploadRestart || ImageData == nullptr ||
        ImageCursor == nullptr)
        return std::nullopt;
    return TTransfer{ImageCursor - ImageData, ImageTotal};
}

}  // namespace

TTerminalView::TTerminalView(const TCliOptions& options, TStatusDisplay& display, std::function<bool()> cancelSignalled)
    : FOptions(options), FDisplay(display), FCancelSignalled(std::move(cancelSignalled)) {}

std::string TTerminalView::PortText() { return FOptions.Port; }

// The same words reach the activity log.
void TTerminalView::SetLabel1Caption(const std::string&) {}

void TTerminalView::SetMemo4Visible(bool visible) {
    if (visible && !FMemo4Visible) FDisplay.Line(WaitingNotice);
    FMemo4Visible = visible;
}

void TTerminalView::SetMemo5Visible(bool visible) {
    if (visible && !FMemo5Visible) {
        std::string advice;
        for (const char* line : PowerCycleAdvice) advice += line;
        FDisplay.Line(advice);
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

// Each text ends in a line feed; "\n" alone is an empty line.
void TTerminalView::AppendActionText(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        FDisplay.Action(text.substr(start, end - start));
        start = end + 1;
    }
}

void TTerminalView::SetProgress(int percent) { FDisplay.Progress(percent, CurrentTransfer()); }

// The live line shows the percentage with the bar.
void TTerminalView::SetPercentLabel(const std::string&) {}
void TTerminalView::SetWindowHeight(int) {}
void TTerminalView::SetLogVisible(bool) {}

bool TTerminalView::AskYesNo(const std::string&, const std::string&) { return FCancelSignalled(); }

void TTerminalView::CloseMainWindow() {}
void TTerminalView::ShowReleaseNotes(const TResourceBlock&) {}
