// Group records: decode, encode, decode again.
#include "FuzzChecks.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzVerdict(FuzzChecks::groupRecord(fuzzInput(data, size)));
}
