#pragma once

#include <type_traits>

// Whether a T may be moved to another address by copying its bytes (and the old
// bytes then forgotten without running the destructor). The foundation's tables
// move their elements that way. True for trivially copyable types; a type that
// holds no pointer into itself and is registered nowhere by address may opt in
// with a specialisation beside its definition:
//   template <> struct GIsRelocatable<GBuffer> : std::true_type {};
// Types such as std::string (small-string buffer inside the object) must not.
template <class T>
struct GIsRelocatable : std::is_trivially_copyable<T> {};
