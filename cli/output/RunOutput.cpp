/*
 * Passes each session event on to the registered outputs, one after another in the order they were
 * added, so an output has finished with an event before the next one sees it. The list holds plain
 * pointers and owns nothing: an output must outlive the last event sent through here.
 */
#include "cli/output/RunOutput.h"

std::string UnverifiedWarning(const TSentImage& image) {
    return "WARNING: the " + image.Run + " file " + image.Source + " is sent without a signature check (--unsigned)";
}

void TRunOutputs::Start(const TSessionStart& start) {
    for (TRunOutput* output : FOutputs) output->Start(start);
}

void TRunOutputs::Log(const std::string& line) {
    // Stored before the outputs are called, so LastLog() already returns this line while they
    // handle it, and is kept even with no outputs added.
    FLastLog = line;
    for (TRunOutput* output : FOutputs) output->Log(line);
}

void TRunOutputs::Action(const std::string& text) {
    for (TRunOutput* output : FOutputs) output->Action(text);
}

void TRunOutputs::Notice(const std::string& text) {
    for (TRunOutput* output : FOutputs) output->Notice(text);
}

void TRunOutputs::Status(const std::string& text) {
    for (TRunOutput* output : FOutputs) output->Status(text);
}

void TRunOutputs::BootWait(int seconds, int limitSeconds) {
    for (TRunOutput* output : FOutputs) output->BootWait(seconds, limitSeconds);
}

void TRunOutputs::ReplyWait(const TReplyWait& wait) {
    for (TRunOutput* output : FOutputs) output->ReplyWait(wait);
}

void TRunOutputs::Progress(const TProgress& progress) {
    for (TRunOutput* output : FOutputs) output->Progress(progress);
}

void TRunOutputs::Error(const std::string& text) {
    for (TRunOutput* output : FOutputs) output->Error(text);
}

void TRunOutputs::Result(const TSessionResult& result) {
    for (TRunOutput* output : FOutputs) output->Result(result);
}

void TRunOutputs::Attempt(const TAttemptStart& attempt) {
    for (TRunOutput* output : FOutputs) output->Attempt(attempt);
}
