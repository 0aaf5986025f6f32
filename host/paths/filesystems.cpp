#include <linux/magic.h>
#include <sys/statfs.h>

#include <cstdint>

#include "host/paths/dirnames.h"

namespace hostpaths {

// On the file systems that fail this, directories are read for every lookup.
bool notifiesEveryChange(int fd) {
    constexpr std::uint32_t jfsMagic = 0x3153464a;
    constexpr std::uint32_t zfsMagic = 0x2fc12fc1;
    struct statfs info;
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<std::uint32_t>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:  // also vfat
    case EXFAT_SUPER_MAGIC:
    case jfsMagic:
    case zfsMagic: return true;
    default: return false;
    }
}

}  // namespace hostpaths
