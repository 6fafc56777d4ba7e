// The least I/O that a durable replacement of a tree's pages cannot avoid, as a floor to time
// sorvane against: read every *.html page once; for each page that holds the start line, write
// its new version to a temporary file beside it and keep the old file linked in a history folder
// (as sorvane's history keeps it); 128 pages at a time, one syncfs makes the new files and links
// durable before they are renamed into place, and a last syncfs makes the renames durable. Two
// threads share the pages, as sorvane reads on both cores. No checks beyond what the I/O needs,
// no encodings, no store: whatever sorvane takes beyond this is its own cost.
//
//   durable_floor TREE CONTENT START END HISTORY
//
// The lines from the start line to the next end line get CONTENT's bytes between them.
#define _GNU_SOURCE
#include <fcntl.h>
#include <ftw.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kThreads = 2, kGroup = 128 / kThreads };

static char** pages;
static size_t pageCount, pageRoom;
static const char *content, *start, *end, *history;
static size_t contentSize;
static int treeFd;

static void fail(const char* what, const char* path) {
    perror(path ? path : what);
    exit(1);
}

static int collect(const char* path, const struct stat* status, int kind, struct FTW* where) {
    (void)status;
    (void)where;
    size_t length = strlen(path);
    if (kind != FTW_F || length < 5 || strcmp(path + length - 5, ".html") != 0)
        return 0;
    if (pageCount == pageRoom) {
        pageRoom = pageRoom ? pageRoom * 2 : 4096;
        pages = realloc(pages, pageRoom * sizeof *pages);
        if (!pages)
            fail("realloc", NULL);
    }
    pages[pageCount++] = strdup(path);
    return 0;
}

static char* readWhole(const char* path, size_t* size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
        fail("open", path);
    char* bytes = malloc((size_t)status.st_size + 1);
    size_t got = 0;
    ssize_t n;
    while ((n = read(fd, bytes + got, (size_t)status.st_size + 1 - got)) > 0)
        got += (size_t)n;
    if (n < 0)
        fail("read", path);
    close(fd);
    *size = got;
    return bytes;
}

static void writeAll(int fd, const char* bytes, size_t size, const char* path) {
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n <= 0)
            fail("write", path);
        bytes += n;
        size -= (size_t)n;
    }
}

/// The next line from `from` (the start of a line) on that is `marker` itself (ended by LF or
/// CR LF), or NULL.
static const char* findLine(const char* from, const char* stop, const char* marker) {
    const size_t length = strlen(marker);
    const char* found;
    for (const char* at = from; (found = memmem(at, (size_t)(stop - at), marker, length)); at = found + 1) {
        const char* after = found + length;
        int lineStart = found == from || found[-1] == '\n';
        int lineEnd = (after < stop && *after == '\n') || (after + 1 < stop && after[0] == '\r' && after[1] == '\n');
        if (lineStart && lineEnd)
            return found;
    }
    return NULL;
}

/// Writes the new version of the page `old`, whose first start line is at `found`, to `fd`.
static void writeReplaced(int fd, const char* old, size_t size, const char* found, const char* path) {
    const char* at = old;
    const char* stop = old + size;
    while (found) {
        const char* lineEnd = memchr(found, '\n', (size_t)(stop - found));
        if (!lineEnd)
            break;
        writeAll(fd, at, (size_t)(lineEnd + 1 - at), path);
        writeAll(fd, content, contentSize, path);
        const char* closing = findLine(lineEnd + 1, stop, end);
        if (!closing) {
            at = lineEnd + 1;
            break;
        }
        while (closing > lineEnd + 1 && closing[-1] != '\n')
            --closing;
        at = closing;
        found = findLine(closing, stop, start);
    }
    writeAll(fd, at, (size_t)(stop - at), path);
}

static void putGroupInPlace(char** temporaries, char** originals, size_t count) {
    if (count == 0)
        return;
    if (syncfs(treeFd) != 0)
        fail("syncfs", NULL);
    for (size_t i = 0; i < count; ++i) {
        if (rename(temporaries[i], originals[i]) != 0)
            fail("rename", temporaries[i]);
        free(temporaries[i]);
    }
}

static void* replacePages(void* firstPage) {
    size_t first = (size_t)firstPage;
    char* temporaries[kGroup];
    char* originals[kGroup];
    size_t waiting = 0, kept = 0;
    for (size_t page = first; page < pageCount; page += kThreads) {
        size_t size;
        char* old = readWhole(pages[page], &size);
        const char* found = findLine(old, old + size, start);
        if (!found) {
            free(old);
            continue;
        }
        char* temporary;
        if (asprintf(&temporary, "%s.floor-new", pages[page]) < 0)
            fail("asprintf", NULL);
        int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("open", temporary);
        writeReplaced(fd, old, size, found, temporary);
        free(old);
        if (close(fd) != 0)
            fail("close", temporary);
        char keptName[4096];
        snprintf(keptName, sizeof keptName, "%s/%zu-%zu", history, first, kept++);
        if (link(pages[page], keptName) != 0)
            fail("link", keptName);
        temporaries[waiting] = temporary;
        originals[waiting++] = pages[page];
        if (waiting == kGroup) {
            putGroupInPlace(temporaries, originals, waiting);
            waiting = 0;
        }
    }
    putGroupInPlace(temporaries, originals, waiting);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: durable_floor TREE CONTENT START END HISTORY\n");
        return 2;
    }
    start = argv[3];
    end = argv[4];
    history = argv[5];
    content = readWhole(argv[2], &contentSize);
    treeFd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (treeFd < 0)
        fail("open", argv[1]);
    if (nftw(argv[1], collect, 64, FTW_PHYS) != 0)
        fail("nftw", argv[1]);
    pthread_t threads[kThreads];
    for (size_t i = 0; i < kThreads; ++i)
        pthread_create(&threads[i], NULL, replacePages, (void*)i);
    for (size_t i = 0; i < kThreads; ++i)
        pthread_join(threads[i], NULL);
    if (syncfs(treeFd) != 0)
        fail("syncfs", NULL);
    return 0;
}
