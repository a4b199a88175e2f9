// Binary property lists: bytes starting with "bplist", through the libplist conversion both ways.
#include "FuzzChecks.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzVerdict(FuzzChecks::binaryPlist(fuzzInput(data, size), fuzzWorkDir()));
}
