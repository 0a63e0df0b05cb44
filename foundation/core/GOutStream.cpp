#include "foundation/core/GOutStream.h"

int64 GOutStream::Seek(int64)
{
    return 0;
}

void GOutStream::Rewind() {}

void GOutStream::Flush() {}
