#include "platform/freedmemory.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

// Under a sanitizer its own allocator holds the process's memory and the C library's holds
// none of it. Calling into the C library's allocator first from a worker thread (as the loads
// do) ties that thread to the main arena without counting it, and glibc then aborts on its
// count when threads exit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURNAVEL_SANITIZED_ALLOCATOR
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MURNAVEL_SANITIZED_ALLOCATOR
#endif
#endif

void releaseFreedMemory()
{
#if defined(__GLIBC__) && !defined(MURNAVEL_SANITIZED_ALLOCATOR)
    malloc_trim(0);
#endif
}

void keepFreedMemoryThresholdsFixed()
{
#if defined(__GLIBC__) && !defined(MURNAVEL_SANITIZED_ALLOCATOR)
    // The defaults' starting values; setting them turns off their growth.
    constexpr int threshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, threshold);
    mallopt(M_TRIM_THRESHOLD, threshold);
#endif
}

void releaseReadOnlyPages(const void* data, qsizetype size)
{
#ifdef Q_OS_LINUX
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr begin = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}
