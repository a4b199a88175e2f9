// The XML property-list reader on arbitrary bytes as a file, then a save and a second load.
#include "FuzzChecks.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzVerdict(FuzzChecks::xmlPlist(fuzzInput(data, size), fuzzWorkDir()));
}
