/*
 * Turns a strace log into a list of the file-system calls that succeeded, then checks that list
 * for renames that published something out of order. Reading goes line by line: a call split
 * across two lines is joined first, then its text is cut into arguments and its paths are made
 * absolute. The check works only on that list, comparing paths as plain strings and places in the
 * log as numbers. The tracer's options and the reader belong together, since the reader relies on
 * the line layout those options produce.
 */
#include "morva/tests/FileSystemCalls.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace programtest {

namespace {

// These groups steer both the parsing and the check. parseCall gives a rename exactly two paths
// and a sync or removal exactly one, which is why publishesOutOfOrder can index paths without
// looking at their size.
const std::set<std::string> kRenames{"rename", "renameat", "renameat2"};
const std::set<std::string> kRemovals{"unlink", "unlinkat", "rmdir"};
const std::set<std::string> kSyncs{"fsync", "fdatasync"};

// An argument as strace shows it: a quoted string (its bytes, escapes read), or a value with the
// path of its descriptor in angle brackets.
struct Argument {
    std::string text;
    std::optional<std::string> quoted;
    std::optional<std::string> decoration;
};

std::string unescaped(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        // Both hex digits must lie inside the text: in \x41 the x is at 1 and the size is 4, so 3
        // < 4 holds and the byte is 'A'.
        if (c == 'x' && i + 2 < text.size()) {
            bytes += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == 'n') {
            bytes += '\n';
        } else if (c == 't') {
            bytes += '\t';
        } else {
            // Covers the escaped quote and the escaped backslash, which stand for themselves.
            bytes += c;
        }
    }
    return bytes;
}

// Reads one argument from text at i, up to the comma or closing parenthesis at its level.
Argument readArgument(const std::string& text, size_t& i) {
    Argument argument;
    // Counts open brackets, so that a comma inside a structure or list does not end the argument.
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Leaves i on the delimiter: the caller steps over a comma and takes a closing parenthesis
        // as the end of the list.
        if (depth == 0 && (c == ',' || c == ')')) break;
        if (c == '"') {
            std::string inside;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Copies the backslash together with the character after it, so an escaped quote
                // does not end the string; unescaped resolves the pair afterwards.
                if (text[i] == '\\' && i + 1 < text.size()) inside += text[i++];
                inside += text[i];
            }
            ++i;
            argument.quoted = unescaped(inside);
            continue;
        }
        if (c == '<') {
            // For 3</tmp/a> the text becomes 3 and the decoration /tmp/a. Without a closing
            // bracket the rest of the line is taken and i moves to the end, which stops the loop.
            const size_t close = text.find('>', i);
            argument.decoration = unescaped(text.substr(i + 1, close - i - 1));
            i = close == std::string::npos ? text.size() : close + 1;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        argument.text += c;
        ++i;
    }
    return argument;
}

std::string resolved(const Argument* folder, const Argument& path, const std::string& cwd) {
    const std::string name = path.quoted.value_or("");
    if (name.starts_with("/")) return name;
    // A relative name hangs below the descriptor's folder when strace showed one, else below cwd:
    // x with a descriptor on /tmp/d gives /tmp/d/x.
    const std::string base = folder && folder->decoration ? *folder->decoration : cwd;
    return base + "/" + name;
}

// The call in `line` (`name(arguments) = result`), when it succeeded and is one that is looked at.
std::optional<FileSystemCall> parseCall(const std::string& line, const std::string& cwd) {
    const size_t open = line.find('(');
    if (open == std::string::npos) return std::nullopt;
    FileSystemCall call;
    call.name = line.substr(0, open);
    std::vector<Argument> arguments;
    size_t i = open + 1;
    while (i < line.size() && line[i] != ')') {
        while (i < line.size() && line[i] == ' ')
            ++i;
        arguments.push_back(readArgument(line, i));
        if (i < line.size() && line[i] == ',') ++i;
    }
    // strace pads the result to a column.
    const size_t equals = line.find("= ", i);
    // Reaching the end of the line means the argument list never closed. A result that starts with
    // a minus is a failed call, which changed nothing worth checking.
    if (i == line.size() || equals == std::string::npos || line.compare(equals + 2, 1, "-") == 0)
        return std::nullopt;
    size_t at = equals + 2;
    const Argument result = readArgument(line, at);
    const auto argument = [&](size_t n) -> const Argument* {
        return n < arguments.size() ? &arguments[n] : nullptr;
    };
    // renameat2 needs naming because it ends in a digit. creat also ends in "at", but its branch
    // does not use this flag.
    const bool atForm = call.name.ends_with("at") || call.name == "renameat2";
    if (call.name == "open" || call.name == "openat" || call.name == "creat") {
        // The path comes from the descriptor that was returned, so neither cwd nor the folder
        // argument is needed here.
        if (!result.decoration) return std::nullopt;
        call.paths.push_back(*result.decoration);
        // The flags follow the path: third for openat, second for open. For creat this picks the
        // mode, which does not matter as it creates by definition.
        const Argument* flags = argument(call.name == "openat" ? 2 : 1);
        call.creates = call.name == "creat" || (flags && flags->text.find("O_CREAT") != std::string::npos);
    } else if (call.name == "mkdir" || call.name == "mkdirat") {
        const size_t n = atForm ? 1 : 0;
        if (!argument(n)) return std::nullopt;
        call.paths.push_back(resolved(atForm ? argument(0) : nullptr, arguments[n], cwd));
        call.creates = true;
    } else if (kSyncs.contains(call.name)) {
        if (!argument(0) || !arguments[0].decoration) return std::nullopt;
        call.paths.push_back(*arguments[0].decoration);
    } else if (kRenames.contains(call.name)) {
        if (atForm && arguments.size() >= 4) {
            call.paths = {resolved(argument(0), arguments[1], cwd), resolved(argument(2), arguments[3], cwd)};
            // Only renameat2 has a fifth argument; for renameat the pointer is null and exchange
            // stays false.
            call.exchange = argument(4) && arguments[4].text.find("RENAME_EXCHANGE") != std::string::npos;
        } else if (!atForm && arguments.size() >= 2) {
            call.paths = {resolved(nullptr, arguments[0], cwd), resolved(nullptr, arguments[1], cwd)};
        } else {
            return std::nullopt;
        }
    } else if (kRemovals.contains(call.name)) {
        const size_t n = atForm ? 1 : 0;
        if (!argument(n)) return std::nullopt;
        call.paths.push_back(resolved(atForm ? argument(0) : nullptr, arguments[n], cwd));
    } else {
        return std::nullopt;
    }
    return call;
}

bool within(const std::string& path, const std::string& folder) {
    // The added slash keeps siblings apart: /a/bc is not within /a/b, while /a/b itself is.
    return path == folder || path.starts_with(folder + "/");
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

} // namespace

std::vector<std::string> fileSystemTracer(const std::string& log) {
    // -f puts the thread's id at the start of each line and -y adds the paths of descriptors; the
    // reader needs both. A call added to the trace list also needs a branch in parseCall, or it is
    // dropped.
    return {"strace",
            "-f",
            "-y",
            "-qq",
            "--seccomp-bpf",
            "-o",
            log,
            "-e",
            "trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,fsync,"
            "fdatasync"};
}

std::vector<FileSystemCall> readFileSystemCalls(const std::string& log, const std::string& cwd) {
    std::ifstream in(log);
    std::vector<FileSystemCall> calls;
    // Calls cut in two by another thread's, by thread: their first half and where it began.
    std::map<std::string, std::pair<std::string, size_t>> unfinished;
    std::string line;
    // The index counts skipped lines too, so began and ended are true places in the log and can be
    // compared between calls.
    for (size_t index = 0; std::getline(in, line); ++index) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string thread = line.substr(0, space);
        // strace pads the thread's id to five places.
        const size_t call = line.find_first_not_of(' ', space);
        if (call == std::string::npos) continue;
        std::string text = line.substr(call);
        size_t began = index;
        if (text.starts_with("<... ")) {
            const auto first = unfinished.find(thread);
            const size_t resumed = text.find("resumed>");
            if (first == unfinished.end() || resumed == std::string::npos) continue;
            // With "fsync(3</a> <unfinished ...>" at 4 and "<... fsync resumed>) = 0" at 7, the
            // joined text is "fsync(3</a>) = 0", began 4 and ended 7.
            began = first->second.second;
            text = first->second.first + text.substr(resumed + 8);
            unfinished.erase(first);
        } else if (const size_t cut = text.rfind(" <unfinished ...>"); cut != std::string::npos) {
            // The thread's id is enough as a key, since a thread waits in one call at a time.
            unfinished[thread] = {text.substr(0, cut), index};
            continue;
        }
        if (auto call = parseCall(text, cwd)) {
            call->began = began;
            call->ended = index;
            calls.push_back(std::move(*call));
        }
    }
    return calls;
}

std::vector<std::string> publishesOutOfOrder(const std::vector<FileSystemCall>& calls,
                                             const std::string& folder) {
    std::vector<std::string> faults;
    // Both bounds are strict, so a sync that overlaps either call does not count: after a creation
    // ending at 5, a sync from 6 to 8 serves a rename that began at 9, but not one that began at
    // 7.
    const auto syncedBetween = [&](const std::string& path, size_t after, size_t before) {
        for (const FileSystemCall& sync : calls)
            if (kSyncs.contains(sync.name) && sync.paths[0] == path && sync.began > after &&
                sync.ended < before)
                return true;
        return false;
    };
    for (const FileSystemCall& rename : calls) {
        if (!kRenames.contains(rename.name) || !within(rename.paths[1], folder)) continue;
        const std::string& source = rename.paths[0];
        const std::string& target = rename.paths[1];
        // Every file and folder made for what takes the name is on disk before.
        for (const FileSystemCall& made : calls)
            if (made.creates && made.ended < rename.began && within(made.paths[0], source) &&
                !syncedBetween(made.paths[0], made.ended, rename.began))
                faults.push_back(made.paths[0] + " was not synced before it took the name " + target);
        // Then the name's folder.
        std::optional<size_t> folderSynced;
        // The list is in order of ending, so the first match is the sync that finished earliest
        // among those begun after the rename.
        for (const FileSystemCall& sync : calls)
            if (kSyncs.contains(sync.name) && sync.paths[0] == folderOf(target) &&
                sync.began > rename.ended) {
                folderSynced = sync.ended;
                break;
            }
        if (!folderSynced) faults.push_back("the folder of " + target + " was not synced after its rename");
        // The version it replaced, swapped to the source's name, goes only after that.
        if (!rename.exchange) continue;
        // After an exchange the source's name holds the old version, so removals below it are the
        // ones to check. With the folder's sync running from 11 to 13, a removal at 12 is reported
        // and one at 14 is not; with no sync at all, each later removal there is.
        for (const FileSystemCall& removal : calls)
            if (kRemovals.contains(removal.name) && removal.began > rename.ended &&
                within(removal.paths[0], source) && (!folderSynced || removal.began < *folderSynced))
                faults.push_back("the replaced " + removal.paths[0] + " went before the folder of " + target +
                                 " was synced");
    }
    return faults;
}

} // namespace programtest
