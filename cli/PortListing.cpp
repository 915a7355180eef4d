#include "cli/PortListing.h"

#include "Comport/PortList.h"
#include "cli/ExitStatus.h"

int ListPorts(std::FILE* out) {
    for (const TPortInfo& port : ListPresentSerialPorts()) {
        if (port.Description.empty())
            std::fprintf(out, "%s\n", port.Name.c_str());
        else
            std::fprintf(out, "%-12s %s\n", port.Name.c_str(), port.Description.c_str());
    }
    std::fflush(out);
    return ExitSuccess;
}
