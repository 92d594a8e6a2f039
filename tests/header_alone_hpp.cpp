// The C++ header compiles alone, as C++17.
#include "tarvex.hpp"
int tarvex_header_alone_hpp() {
    return static_cast<int>(sizeof(tarvex::Window) + sizeof(tarvex::GrabOptions));
}
