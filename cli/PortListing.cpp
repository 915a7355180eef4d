/*
 * Lists the serial ports present as text in two columns, the name column sized in a first pass
 * over the ports.
 */
#include "cli/PortListing.h"

#include <algorithm>

#include "cli/ExitStatus.h"

namespace {
constexpr size_t NarrowestNameColumn = 8;
}  // namespace

std::string PortListingText(const std::vector<TPortInfo>& ports) {
    size_t width = NarrowestNameColumn;
    for (const TPortInfo& port : ports) width = std::max(width, port.Name.size());
    std::string text;
    for (const TPortInfo& port : ports) {
        const std::string details = PortSummary(port);
        text += port.Name;
        // With width 12, "COM3" gets 10 spaces, so details begin at column 14; width is never
        // below the name's length, so the subtraction cannot wrap.
        if (!details.empty()) text += std::string(width + 2 - port.Name.size(), ' ') + details;
        text += "\n";
        if (!port.ById.empty()) text += std::string(width + 2, ' ') + port.ById + "\n";
    }
    return text;
}

int ListPorts(TOutputStream& out) {
    out.Write(PortListingText(ListPresentSerialPorts()));
    return ExitSuccess;
}
