// The hive export: a registry key and its subtree saved as a registry hive file.
//
// libhivex edits hives but cannot start one, so the file begins as the smallest hive there is,
// laid out here: the 4 KiB base block ("regf", version 1.3, its XOR checksum), then one bin
// ("hbin", 4 KiB unless a long root name or a large descriptor needs more) holding the root key's
// cell (nk), the security cell (sk) the root refers to, and one free cell for the rest. libhivex
// then opens it for writing, adds the keys and values below the root (each new key takes its
// parent's security cell) and commits it to the same file. Cell offsets count from the first bin.
#include <hivex.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "sim_export.h"

namespace ambrix::sim {

namespace {

constexpr size_t kBaseBlockSize = 0x1000;
constexpr size_t kBinUnit = 0x1000;
constexpr size_t kBinHeaderSize = 0x20;
constexpr uint32_t kNoCell = 0xFFFFFFFF;
// 2007-01-01 00:00:00 UTC as a FILETIME, the time every key of the file was last written.
constexpr uint64_t kKeyTime = (uint64_t{kExportBootEpoch} + 11644473600ull) * 10000000ull;
// The root key's flags: the hive's entry point, not to be deleted.
constexpr uint16_t kRootFlags = 0x0004 | 0x0008;
// A key name of one byte a character (ASCII here); without it the name is UTF-16LE.
constexpr uint16_t kCompressedName = 0x0020;

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

void put16(std::string& out, size_t at, uint16_t value) {
  for (int i = 0; i < 2; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}
void put32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}
void put64(std::string& out, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// ---- the security cell -------------------------------------------------------------------------

std::string sid_bytes(const Sid& sid) {
  const std::vector<uint8_t> binary = sid.binary();
  return std::string(binary.begin(), binary.end());
}

// The rights an ACE grants as Windows stores them on a key: generic rights mapped to the key's
// own, except in an ACE that is only inherited.
ACCESS_MASK stored_mask(const Ace& ace) {
  if (ace.flags & INHERIT_ONLY_ACE) return ace.mask;
  const GENERIC_MAPPING mapping = KeyObject::mapping();
  ACCESS_MASK mask = ace.mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (ace.mask & GENERIC_READ) mask |= mapping.GenericRead;
  if (ace.mask & GENERIC_WRITE) mask |= mapping.GenericWrite;
  if (ace.mask & GENERIC_EXECUTE) mask |= mapping.GenericExecute;
  if (ace.mask & GENERIC_ALL) mask |= mapping.GenericAll;
  return mask;
}

std::string acl_bytes(const std::vector<Ace>& aces) {
  std::string acl(8, '\0');
  for (const Ace& ace : aces) {
    const std::string sid = sid_bytes(ace.sid);
    std::string entry(8, '\0');
    entry[0] = ace.allow ? 0 : 1;  // access allowed or access denied
    entry[1] = static_cast<char>(ace.flags);
    put16(entry, 2, static_cast<uint16_t>(8 + sid.size()));
    put32(entry, 4, stored_mask(ace));
    acl += entry + sid;
  }
  acl[0] = 2;  // revision
  put16(acl, 2, static_cast<uint16_t>(acl.size()));
  put16(acl, 4, static_cast<uint16_t>(aces.size()));
  return acl;
}

// The descriptor in its self-relative layout: the header, the DACL, the owner.
std::string descriptor_bytes(const SecurityDescriptor& security) {
  std::string sd(20, '\0');
  sd[0] = 1;  // revision
  uint16_t control = 0x8000;  // self-relative
  if (security.dacl_present) {
    control |= 0x0004;
    put32(sd, 16, static_cast<uint32_t>(sd.size()));
    sd += acl_bytes(security.dacl);
  }
  if (security.owner) {
    put32(sd, 4, static_cast<uint32_t>(sd.size()));
    sd += sid_bytes(*security.owner);
  }
  put16(sd, 2, control);
  return sd;
}

// ---- the smallest hive -------------------------------------------------------------------------

size_t cell_size(size_t data_size) { return (4 + data_size + 7) & ~size_t{7}; }

// A used cell at `at` (from the start of the bins) holding `data`.
void put_cell(std::string& bin, size_t at, const std::string& data) {
  put32(bin, at, static_cast<uint32_t>(-static_cast<int32_t>(cell_size(data.size()))));
  bin.replace(at + 4, data.size(), data);
}

std::string root_key_cell(const std::string& name, uint32_t security_cell) {
  const bool one_byte = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string stored = one_byte ? name : export_utf16le(name);
  std::string nk(0x4C, '\0');
  nk[0] = 'n';
  nk[1] = 'k';
  put16(nk, 0x02, static_cast<uint16_t>(kRootFlags | (one_byte ? kCompressedName : 0)));
  put64(nk, 0x04, kKeyTime);
  put32(nk, 0x10, kNoCell);  // parent: none
  put32(nk, 0x1C, kNoCell);  // subkey list
  put32(nk, 0x20, kNoCell);  // volatile subkey list
  put32(nk, 0x28, kNoCell);  // value list
  put32(nk, 0x2C, security_cell);
  put32(nk, 0x30, kNoCell);  // class name
  put16(nk, 0x48, static_cast<uint16_t>(stored.size()));
  return nk + stored;
}

std::string security_cell(uint32_t self, const SecurityDescriptor& security) {
  const std::string descriptor = descriptor_bytes(security);
  std::string sk(0x14, '\0');
  sk[0] = 's';
  sk[1] = 'k';
  put32(sk, 0x04, self);  // the next and previous security cells: this one alone
  put32(sk, 0x08, self);
  put32(sk, 0x0C, 1);     // referred to by the root
  put32(sk, 0x10, static_cast<uint32_t>(descriptor.size()));
  return sk + descriptor;
}

// The one bin: 4 KiB, or as many as a long root name or a large descriptor need.
std::string first_bin(const RegistryKey& root) {
  const size_t root_at = kBinHeaderSize;
  const uint32_t sk_at = static_cast<uint32_t>(root_at + cell_size(root_key_cell(root.name, 0).size()));
  const std::string sk = security_cell(sk_at, root.security);
  const size_t free_at = sk_at + cell_size(sk.size());
  const size_t size = (free_at + 8 + kBinUnit - 1) / kBinUnit * kBinUnit;
  std::string bin(size, '\0');
  memcpy(bin.data(), "hbin", 4);
  put32(bin, 0x08, static_cast<uint32_t>(size));
  put64(bin, 0x14, kKeyTime);
  put_cell(bin, root_at, root_key_cell(root.name, sk_at));
  put_cell(bin, sk_at, sk);
  put32(bin, free_at, static_cast<uint32_t>(size - free_at));  // a free cell: its size positive
  return bin;
}

std::string base_block(size_t bins_size) {
  std::string base(kBaseBlockSize, '\0');
  memcpy(base.data(), "regf", 4);
  put32(base, 0x04, 1);  // the two sequence numbers match: the file was written whole
  put32(base, 0x08, 1);
  put64(base, 0x0C, kKeyTime);
  put32(base, 0x14, 1);  // version 1.3
  put32(base, 0x18, 3);
  put32(base, 0x20, 1);  // a primary file, in direct memory layout
  put32(base, 0x24, kBinHeaderSize);  // the root cell
  put32(base, 0x28, static_cast<uint32_t>(bins_size));
  put32(base, 0x2C, 1);               // clustering factor
  uint32_t checksum = 0;
  for (size_t at = 0; at < 0x1FC; at += 4)
    checksum ^= static_cast<uint8_t>(base[at]) | static_cast<uint8_t>(base[at + 1]) << 8 |
                static_cast<uint8_t>(base[at + 2]) << 16 | uint32_t{static_cast<uint8_t>(base[at + 3])} << 24;
  put32(base, 0x1FC, checksum);
  return base;
}

bool write_empty_hive(const RegistryKey& root, const std::string& file, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string bin = first_bin(root);
  const std::string bytes = base_block(bin.size()) + bin;
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) set_error(error, "cannot write " + file + ": " + strerror(errno));
  return static_cast<bool>(out);
}

// ---- filling it with libhivex ------------------------------------------------------------------

struct HiveCloser {
  void operator()(hive_h* hive) const { hivex_close(hive); }
};
using Hive = std::unique_ptr<hive_h, HiveCloser>;

std::string hivex_failure(const std::string& what) { return what + ": " + strerror(errno); }

// The bytes a hive holds for a value: the string types in UTF-16LE, every other type as stored.
std::string hive_bytes(const RegistryValue& value) {
  const std::string stored(value.data.begin(), value.data.end());
  const bool text = value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
  return text ? export_utf16le(stored) : stored;
}

hive_type hive_type_of(DWORD type) {
  // hive_type names the types up to 11; another DWORD type goes through as its bits.
  static_assert(sizeof(hive_type) == sizeof(DWORD));
  hive_type out;
  memcpy(&out, &type, sizeof out);
  return out;
}

bool set_values(hive_h* hive, hive_node_h node, const RegistryKey& key, std::string* error) {
  if (key.values.empty()) return true;
  std::vector<std::string> names, data;
  names.reserve(key.values.size());
  data.reserve(key.values.size());
  std::vector<hive_set_value> set;
  for (const RegistryValue& value : key.values) {
    names.push_back(value.name);
    data.push_back(hive_bytes(value));
    set.push_back(hive_set_value{names.back().data(), hive_type_of(value.type), data.back().size(), data.back().data()});
  }
  if (hivex_node_set_values(hive, node, set.size(), set.data(), 0) == 0) return true;
  set_error(error, hivex_failure("cannot set the values of " + key.path()));
  return false;
}

// Adds the subtree below the root; an explicit stack, since keys may nest deeper than the call
// stack would go.
bool fill(hive_h* hive, const RegistryKey& root, std::string* error) {
  std::vector<std::pair<const RegistryKey*, hive_node_h>> pending{{&root, hivex_root(hive)}};
  while (!pending.empty()) {
    const auto [key, node] = pending.back();
    pending.pop_back();
    if (!set_values(hive, node, *key, error)) return false;
    for (const auto& [name, child] : key->subkeys) {
      const hive_node_h child_node = hivex_node_add_child(hive, node, child->name.c_str());
      if (!child_node) {
        set_error(error, hivex_failure("cannot add the key " + child->path()));
        return false;
      }
      pending.emplace_back(child.get(), child_node);
    }
  }
  return true;
}

bool build_hive(const RegistryKey& root, const std::string& file, std::string* error) {
  if (!write_empty_hive(root, file, error)) return false;
  Hive hive(hivex_open(file.c_str(), HIVEX_OPEN_WRITE));
  if (!hive) {
    set_error(error, hivex_failure("cannot open the new hive " + file));
    return false;
  }
  if (!fill(hive.get(), root, error)) return false;
  if (hivex_commit(hive.get(), nullptr, 0) == 0) return true;
  set_error(error, hivex_failure("cannot write " + file));
  return false;
}

}  // namespace

bool registry_save_hive(const RegistryStore& store, const std::string& key_path, const std::string& file,
                        std::string* error) {
  const ExportKey top = find_export_key(store, key_path, error);
  if (!top.key) return false;
  if (build_hive(*top.key, file, error)) return true;
  std::remove(file.c_str());
  return false;
}

}  // namespace ambrix::sim
