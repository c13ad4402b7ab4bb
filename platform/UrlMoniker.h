#pragma once
// The system's URL monikers: file URLs ("file:///path") and plain paths, read
// whole when bound and delivered to the bind context's callback in one piece
// before BindToStorage returns.
#include <string>

#include "platform/Com.h"

namespace rwt::sys {

// The local file a URL names, or empty when it is not a file URL or path.
std::string filePathOfUrl(const std::string& url);

// Always creates a moniker for a non-empty URL; binding decides whether it
// can be read.
com::HRESULT CreateURLMoniker(com::IMoniker* context, const char* url, com::IMoniker** moniker);

}  // namespace rwt::sys
