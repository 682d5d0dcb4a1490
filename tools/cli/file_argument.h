#pragma once
// sender-cli's FILE: the name's own bytes, whatever their encoding, made
// absolute as the window's file dialog gives a name.
#include <QString>

#include <string>

// The bytes of the command-line argument that Qt read as value, straight
// from argv: Qt's decoding does not give back a name that is not UTF-8.
std::string ArgumentBytes(const QString& value, int argc, char** argv);
// path made absolute and without "." and ".." steps, as the window's file
// dialog gives it; as given when it is empty or the working folder is gone.
std::string FullPath(const std::string& path);
