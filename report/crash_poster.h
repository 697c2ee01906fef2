// The second half of the crash path: a fresh process that posts the record
// a crashed process left in a file.
#pragma once

namespace zeph {

// argv: program, kPostCrashRecordSwitch, record file (host path), URL.
inline constexpr char kPostCrashRecordSwitch[] = "--zeph-post-crash-record";

// Where the crash handler leaves its record: a private folder named
// kCrashFolderPrefix plus six characters, holding
// kCrashFilePrefix<process id>kCrashFileSuffix.
inline constexpr char kCrashFolderPrefix[] = "zeph-crash-";
inline constexpr char kCrashFilePrefix[] = "zeph-crash-";
inline constexpr char kCrashFileSuffix[] = ".rec";

// Called first thing in main. When argv[1] is the switch: posts the record
// file to the URL and returns the exit code: 0 when the endpoint accepted
// the record, 1 when it did not, 2 for missing arguments, a file that is not
// where and as the crash handler leaves one, or one that is not a whole
// crash record. Only a file the crash handler left (its private folder, its
// name, a regular file of this user) is read, at most a record's size, and
// then deleted with its folder; any other path is left alone. Otherwise
// returns -1 at once and main goes on.
int RunCrashRecordPoster(int argc, char** argv);

}  // namespace zeph
