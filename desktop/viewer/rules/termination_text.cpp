/*
 * Chooses the wording by the kind of end, reading only the fields that belong to that kind.
 */
#include "viewer/rules/termination_text.hpp"

namespace orvane {

std::string termination_text(const ProcessEnd& end) {
    switch (end.kind) {
        case ProcessEnd::Kind::Exited:
            return "exit status: " + std::to_string(end.exit_code);
        case ProcessEnd::Kind::Signalled: {
            std::string text = "signal: " + std::to_string(end.signal);
            // The name is optional; without it signal 9 reads just "signal: 9".
            if (end.signal_name) text += " (" + std::string(*end.signal_name) + ")";
            if (end.core_dumped) text += " (core dumped)";
            return text;
        }
        case ProcessEnd::Kind::Other:
            break;
    }
    return "wait status: " + std::to_string(end.wait_status);
}

}  // namespace orvane
