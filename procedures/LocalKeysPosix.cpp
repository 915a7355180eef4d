/*
 * Reads an administrator's extra public keys from a folder and adds them to the program's key
 * list. The folder's owner and mode are checked first, then its .pub files are opened in name
 * order, each checked the same way before it is parsed. The first problem ends the run with an
 * error text, but keys added from earlier files stay in the list.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "procedures/LocalKeys.h"

namespace {

constexpr size_t LargestKeyFile = 4096;

std::string ModeText(mode_t mode) {
    char text[8];
    // The mask drops the file type bits, so a regular file of mode 0100664 is reported as 0664.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Only its owner may write it, and the owner is root or the user running the program (whose own
// files can grant no more than that user can already do).
bool CheckWriters(const std::string& what, const std::string& path, const struct stat& status, std::string& error) {
    // Either write bit is enough to refuse: mode 0664 fails on the group's bit, 0644 passes.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = what + " can be written by others than its owner (mode " + ModeText(status.st_mode) +
                "), so anyone could add a trusted key there; make it writable by root only: chmod go-w " + path;
        return false;
    }
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        error = what + " belongs to user " + std::to_string(status.st_uid) +
                ", who could add a trusted key there; it must belong to root: chown root " + path;
        return false;
    }
    return true;
}

bool ReadKeyFile(const std::string& path, TTrustedKeys& keys, std::string& error) {
    // With O_NOFOLLOW a symbolic link in the key file's place fails to open, and so refuses the
    // whole run.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct TCloser {
        int Fd;
        ~TCloser() { close(Fd); }
    } closer{fd};
    struct stat status {};
    // Type, owner and mode are taken from the open descriptor, so they describe the very file that
    // is read below, even if the path is renamed meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (!CheckWriters("the key file " + path, path, status, error)) return false;
    // One byte more than allowed is asked for, so a file over 4096 bytes shows itself by its
    // length instead of being cut and parsed.
    std::string text(LargestKeyFile + 1, '\0');
    const ssize_t got = read(fd, text.data(), text.size());
    if (got < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    text.resize(static_cast<size_t>(got));
    const auto key = text.size() <= LargestKeyFile ? ParseMinisignPublicKeyFile(text) : std::nullopt;
    if (!key) {
        error = path + ": not a minisign public key file";
        return false;
    }
    keys.Add(*key, "local " + path);
    return true;
}

}  // namespace

bool AddLocalKeys(const std::string& folder, TTrustedKeys& keys, std::string& error) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        // A missing parent folder gives ENOENT too. Any other failure, such as a denied search
        // permission, is an error.
        if (errno == ENOENT) return true;
        error = "the key folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = "the key folder " + folder + " is not a folder";
        return false;
    }
    if (!CheckWriters("the key folder " + folder, folder, status, error)) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
        error = "the key folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Hidden files and other endings are passed over in silence, but a matching name that is
        // no key file, even a directory, fails the run.
        if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".pub") == 0) names.push_back(name);
    }
    // The system lists entries in no set order; sorting fixes the order of the keys and which bad
    // file is reported first.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (!ReadKeyFile(folder + "/" + name, keys, error)) return false;
    return true;
}
