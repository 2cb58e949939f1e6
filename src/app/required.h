#pragma once

#include <cstdlib>

namespace hummingtide {

// A missing object that the code guarantees to exist is a programming error: stop at once, also
// in release builds.
template <typename T>
T& required(T* object) {
    if (object == nullptr) {
        std::abort();
    }
    return *object;
}

}  // namespace hummingtide
