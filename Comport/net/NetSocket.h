// The few operations on a TCP connection that a port over the network needs, written once per
// operating system (BSD sockets, Winsock) so that the port itself is written once for both.
// Sockets stay non-blocking: every wait is an explicit Wait bounded by the caller's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace NetSocket {

using TSocket = intptr_t;
constexpr TSocket NoSocket = -1;

enum TReady : int { Readable = 1, Writable = 2 };

enum class TTransfer { Done, WouldBlock, Closed, Failed };

// Connects to host:port within the limit, the connection set for small interactive messages and
// for noticing a peer that vanished without a word. NoSocket on failure, with the error recorded.
TSocket Connect(const std::string& host, uint16_t port, uint32_t limitMs);

// Waits until the socket is ready for what is wanted (Readable | Writable), at most timeoutMs
// (-1: no limit). Returns what is ready, 0 when the time passed first (or a signal came), -1 on
// failure. A failed or closed connection counts as ready, so the next transfer tells what happened.
int Wait(TSocket socket, int wanted, int timeoutMs);

// Sends what the connection takes at once; *done says how much.
TTransfer Send(TSocket socket, const void* data, size_t size, size_t* done);
// Receives what is there at once; Closed when the peer has ended the connection.
TTransfer Receive(TSocket socket, void* buffer, size_t size, size_t* done);

// Makes every later transfer return at once, whether or not the connection is ready.
bool SetNonBlocking(TSocket socket);

// Sizes the connection's own queues. A small transmit queue keeps what the program counts as sent
// close to what the line has carried, as on a local serial port.
bool SetQueueSizes(TSocket socket, uint32_t receiveBytes, uint32_t transmitBytes);

void Close(TSocket socket);

// The operating system's number for the last failure recorded on this thread.
uint32_t LastError();
// Records a failure that the network itself did not report (a protocol failure, a closed peer).
void RecordError(uint32_t error);

// The operating system's numbers for the failures the port names itself.
uint32_t ErrorConnectionClosed();  // the peer ended the connection
uint32_t ErrorTimedOut();          // the peer did not answer within the limit
uint32_t ErrorRefusedSetting();    // the server did not take a line setting
uint32_t ErrorBadAddress();        // the port name is no host:port

}  // namespace NetSocket
