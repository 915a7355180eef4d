// A bootloader for the fake device: answers the program's commands the way the receiver does,
// with knobs for the faults the tests need. It listens to every write on the fake device.
#pragma once

#include <string>
#include <vector>

#include "tests/support/FakeSerial.h"
#include "tests/support/VirtualHost.h"

class TScriptedBootloader {
public:
    TScriptedBootloader() {
        FakeSerial().OnWrite = [this](const std::string& bytes) { Heard(bytes); };
    }

    // Knobs.
    std::string Greeting = "+KAVRIN BOOT 3.1\r\n";
    bool AnswerPolls = true;
    bool AnswerReset = true;
    bool AnswerCount = true;
    int CountOffset = 0;
    // The upload (counted by its "R", from 1) from which the two count knobs above take effect;
    // earlier uploads are counted truly.
    int FirstFaultyUpload = 1;
    int LastFaultyUpload = 1 << 30;  // and the last
    int ReplyDelayMs = 2;
    int FlashLineDelayMs = 800;
    std::vector<std::string> FlashStatus = {"-Erasing Flash ROM...Ok\r\n", "-Programming Flash ROM...Ok\r\n",
                                            "-Verifying Flash ROM...Ok\r\n"};

    // What it heard.
    std::vector<std::string> Commands;  // "?", "R", "C", "W", "S" in order
    std::string Image;                  // record lines since the last "R", as written
    int RecordLines = 0;
    int OtherLines = 0;
    int Uploads = 0;  // "R" commands heard

private:
    void Answer(int delayMs, const std::string& text) { FakeSerial().Arrive(VirtualHost().Now() + delayMs, text); }
    void Heard(const std::string& bytes) {
        if (!bytes.empty() && bytes[0] == ':') {
            Image += bytes;
            ++RecordLines;
            return;
        }
        const std::string command = bytes.substr(0, bytes.find_first_of("\r\n"));
        if (command == "?" || command == "R" || command == "C" || command == "W" || command == "S")
            Commands.push_back(command);
        else
            ++OtherLines;
        if (command == "?" && AnswerPolls) Answer(ReplyDelayMs, Greeting);
        if (command == "R") {
            ++Uploads;
            Image.clear();
            RecordLines = 0;
            if (AnswerReset) Answer(ReplyDelayMs, "+OK\r\n");
        }
        const bool faulty = Uploads >= FirstFaultyUpload && Uploads <= LastFaultyUpload;
        if (command == "C" && (AnswerCount || !faulty))
            Answer(ReplyDelayMs, "+" + std::to_string(RecordLines + (faulty ? CountOffset : 0)) + "\r\n");
        if (command == "W") {
            int at = 0;
            for (const std::string& line : FlashStatus) Answer(at += FlashLineDelayMs, line);
        }
    }
};
