# PortMidi ships no pkg-config file or CMake package: find its header and library.
find_path(PORTMIDI_INCLUDE_DIR portmidi.h REQUIRED)
find_library(PORTMIDI_LIBRARY portmidi REQUIRED)

# Debian's libportmidi carries PortTime itself. Linking a second copy from libporttime
# would give the program two timers with separate state, so porttime is linked only
# where libportmidi lacks it.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LIBRARIES ${PORTMIDI_LIBRARY})
set(CMAKE_REQUIRED_INCLUDES ${PORTMIDI_INCLUDE_DIR})
check_cxx_source_compiles("#include <porttime.h>
int main() { return Pt_Started(); }" KEYTRIG_PORTMIDI_HAS_PORTTIME)
unset(CMAKE_REQUIRED_LIBRARIES)
unset(CMAKE_REQUIRED_INCLUDES)

add_library(PortMidi::PortMidi INTERFACE IMPORTED)
target_include_directories(PortMidi::PortMidi INTERFACE ${PORTMIDI_INCLUDE_DIR})
target_link_libraries(PortMidi::PortMidi INTERFACE ${PORTMIDI_LIBRARY})
if(NOT KEYTRIG_PORTMIDI_HAS_PORTTIME)
    find_library(PORTTIME_LIBRARY porttime REQUIRED)
    target_link_libraries(PortMidi::PortMidi INTERFACE ${PORTTIME_LIBRARY})
endif()
