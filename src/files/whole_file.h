// Small files written whole or not at all, and the folders they go in: a
// file is written beside its name under a temporary one, flushed to the disk
// and then renamed over the name, so that the name holds the old file or the
// new one, complete, whatever happens meanwhile (a crash, a full disk, a
// power cut, another process writing the same name: the last rename wins).
//
// Any thread; nothing is kept between calls.
#pragma once

#include <string>
#include <string_view>

// Makes `folder` and every folder above it that is missing, each with
// `mode`. False, with `reason` in the system's words, when one cannot be made.
bool MakeFolders(const std::string& folder, unsigned mode, std::string& reason);

// Replaces the file at `path` with `bytes`, whole. False, with `reason` in
// the system's words, when it cannot; the file at `path` is then as it was,
// and no temporary file is left.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string& reason);

// The bytes of the file at `path`, at most `limit` of them; false, with
// `reason`, when it cannot be read or holds more.
bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& reason);
