// How a batch over files ended, and the one balloon that tells the user. Portable.
#pragma once

#include <cstddef>
#include <string>

struct BatchOutcome {
    size_t inputs = 0;   // files handed to the batch
    size_t written = 0;  // output files now on disk, whole
    size_t failed = 0;   // inputs that gave no output (each has its log lines)
    bool cancelled = false;
};

struct BalloonText {
    std::wstring title, text;
};

// The closing balloon of a batch of `action` ("Compress", "Format Image", ...): how many files
// were written, how many failed and where to read why, or that it was cancelled and what it left.
BalloonText DescribeBatchOutcome(const wchar_t* action, const BatchOutcome& outcome);
