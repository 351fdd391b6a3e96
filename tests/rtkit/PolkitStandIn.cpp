// Answers polkit's CheckAuthorization on the bus DBUS_SYSTEM_BUS_ADDRESS names, for a
// real rtkit-daemon on a private bus: "allow" grants every request, "deny" none.
//
// Usage: polkit_stand_in allow|deny
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>

namespace {
// Set once in main before any call is served. The handler runs inside sd_bus_process on the same
// thread, so it needs no lock.
bool allow = false;

// Builds the reply one step at a time. Each step runs only while r is not negative, so the first
// error skips the rest and goes back to sd-bus as the handler's result.
int CheckAuthorization(sd_bus_message* call, void*, sd_bus_error*) {
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) {
        r = sd_bus_message_open_container(reply, 'r', "bba{ss}");
    }
    if (r >= 0) {
        // The two booleans are polkit's is_authorized and is_challenge. With the second at 0,
        // "deny" is a final no rather than a request to authenticate.
        r = sd_bus_message_append(reply, "bb", allow ? 1 : 0, 0);
    }
    if (r >= 0) {
        // The details dictionary is empty but must still be opened and closed, or the reply would
        // not match its signature.
        r = sd_bus_message_open_container(reply, 'a', "{ss}");
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) {
        // With a null bus, sd-bus sends on the connection the message belongs to.
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r;
}

const sd_bus_vtable kAuthority[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("CheckAuthorization", "(sa{sv})sa{ss}us", "(bba{ss})", CheckAuthorization,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "allow") != 0 && std::strcmp(argv[1], "deny") != 0)) {
        std::fprintf(stderr, "usage: %s allow|deny\n", argv[0]);
        return 2;
    }
    allow = std::strcmp(argv[1], "allow") == 0;
    sd_bus* bus = nullptr;
    // The object is registered before the name is requested, so whoever finds the name also finds
    // the method behind it.
    if (sd_bus_open_system(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/PolicyKit1/Authority",
                                 "org.freedesktop.PolicyKit1.Authority", kAuthority, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.PolicyKit1", 0) < 0) {
        std::fprintf(stderr, "polkit stand-in: cannot serve on the system bus\n");
        return 1;
    }
    // Printed only once the name is owned, and flushed because standard output to a pipe is
    // buffered in full.
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) {
            return 1;
        }
        // A positive result means something was handled and more may be queued, so the loop waits,
        // without a time limit, only after a 0.
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
            return 1;
        }
    }
}
