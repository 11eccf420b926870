/* Preloaded into the application by the start-up test: every bind to an IPv4
 * address fails as if the address were taken, so the file server cannot start. */
#define _GNU_SOURCE
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <dlfcn.h>

int bind(int fd, const struct sockaddr* addr, socklen_t len) {
  if (addr && addr->sa_family == AF_INET) {
    errno = EADDRINUSE;
    return -1;
  }
  int (*real)(int, const struct sockaddr*, socklen_t) =
      (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
  return real(fd, addr, len);
}
