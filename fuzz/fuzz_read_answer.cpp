// A read answer split into the editor's twenty rows.
#include "FuzzChecks.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzVerdict(FuzzChecks::readAnswer(fuzzInput(data, size)));
}
