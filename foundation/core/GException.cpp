#include "foundation/core/GException.h"

GException::GException(int32 inID) : mID(inID) {}

GException::~GException() = default;

int32 GException::GetID() const { return mID; }

GSimpleException::GSimpleException(int32 inID) : GException(inID) {}

GSimpleException::~GSimpleException() = default;

GMemoryException::GMemoryException() : GException(kOutOfMemoryID) {}

GMemoryException::~GMemoryException() = default;

GAbortException::GAbortException() : GException(kCanceledID) {}

GAbortException::~GAbortException() = default;
