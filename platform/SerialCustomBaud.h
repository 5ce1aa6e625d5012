#pragma once

// Sets a baud rate that has no termios speed constant (14400); the kernel's
// termios2 interface cannot share a translation unit with <termios.h>.
bool SetCustomBaudRate(int fd, int baudRate);
int ReadCustomBaudRate(int fd); // -1 when unknown
