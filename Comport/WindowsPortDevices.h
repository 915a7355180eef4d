// What Windows knows of the devices behind its COM ports, as SetupAPI tells it for the Ports class:
// the port's name, Windows' own friendly name ("USB Serial Port (COM7)"), the maker, and the device
// instance id, which carries a USB device's vendor and product ids and its serial number. The
// answers come in as plain records, so that recorded answers can stand in for SetupAPI in a test
// (Wine enumerates no USB devices).
#pragma once

#include <string>
#include <vector>

#include "Comport/PortList.h"

// One device of the Ports class, as SetupAPI answers.
struct TPortsClassDevice {
    std::string PortName;      // the "PortName" value of the device's key: "COM7"
    std::string FriendlyName;  // SPDRP_FRIENDLYNAME: "USB Serial Port (COM7)"
    std::string Maker;         // SPDRP_MFG: "FTDI"
    std::string InstanceId;    // "USB\VID_0403&PID_6001\FT42KAV", "FTDIBUS\VID_0403+PID_6001+FT42KAVA\0000"
};

// The port list's entry for the device: the friendly name as its description, the maker, and the
// USB ids and serial number read from the instance id (none for a port of the machine itself).
TPortInfo PortInfoOf(const TPortsClassDevice& device);

// Each COM name with what the devices tell of it; a name no device claims keeps its description.
std::vector<TPortInfo> DescribePorts(std::vector<TPortInfo> ports, const std::vector<TPortsClassDevice>& devices);

// The present devices of the Ports class (Windows only; SetupAPI).
std::vector<TPortsClassDevice> PresentPortsClassDevices();
