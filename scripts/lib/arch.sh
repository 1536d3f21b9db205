# Sourced by the scripts: what this machine can run, and the builds of each
# architecture.
#
#   can_run_x86     true when the kernel starts 32-bit (i386) processes, and
#                   so Wine can start 32-bit Windows programs
#   x86_refusal     the reason, in one phrase, when it cannot
#   pe_machine, arch_of_machine, build_tree, build_windows, stripped_bin
#                   described where they are defined below
#
# The probe assembles and links a tiny static i386 program with binutils
# (as --32, ld -m elf_i386) that exits with 42, and runs it. The answer is
# kept for the rest of the calling script.
engb_can_run_x86=
engb_x86_refusal=

can_run_x86() {
  if [ -z "$engb_can_run_x86" ]; then
    engb_can_run_x86=no
    local dir rc=0
    dir=$(mktemp -d "${TMPDIR:-/tmp}/engb-x86probe.XXXXXX")
    printf '.globl _start\n_start:\n\tmovl $1, %%eax\n\tmovl $42, %%ebx\n\tint $0x80\n' > "$dir/probe.s"
    if as --32 -o "$dir/probe.o" "$dir/probe.s" 2>/dev/null &&
       ld -m elf_i386 -o "$dir/probe" "$dir/probe.o" 2>/dev/null; then
      "$dir/probe" 2>/dev/null || rc=$?
      if [ "$rc" = 42 ]; then
        engb_can_run_x86=yes
      else
        engb_x86_refusal="this machine cannot start 32-bit programs (the kernel refuses i386 processes), so neither can Wine"
      fi
    else
      engb_x86_refusal="the 32-bit probe could not be built (binutils' as --32 and ld -m elf_i386), so whether this machine starts 32-bit programs is unknown"
    fi
    rm -rf "$dir"
  fi
  [ "$engb_can_run_x86" = yes ]
}

x86_refusal() {
  can_run_x86 || true
  echo "$engb_x86_refusal"
}

# pe_machine FILE: the machine field of a Windows program's PE header (its
# offset is at 0x3c), as four hex digits: 014c for x86, 8664 for x64.
pe_machine() {
  local pe
  pe=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -t x2 -j $((pe + 4)) -N 2 "$1" | tr -d ' '
}

# arch_of_machine MACHINE: x86 or x64 for a PE machine field, else nothing.
arch_of_machine() {
  case $1 in 014c) echo x86 ;; 8664) echo x64 ;; esac
}

# build_tree ARCH: the Windows build tree of x86 or x64 below the repository
# (build/win32, build/win); nothing for another name.
build_tree() {
  case $1 in x86) echo build/win32 ;; x64) echo build/win ;; esac
}

# build_windows ARCH [NINJA ARGS...]: configures and builds that tree with its
# toolchain file (cmake/mingw-w64-i686.cmake, cmake/mingw-w64-x86_64.cmake).
# Run from the repository's top.
build_windows() {
  local arch=$1 toolchain
  shift
  case $arch in x86) toolchain=cmake/mingw-w64-i686.cmake ;; x64) toolchain=cmake/mingw-w64-x86_64.cmake ;; *) return 2 ;; esac
  cmake -S . -B "$(build_tree "$arch")" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null &&
    cmake --build "$(build_tree "$arch")" -j"$(nproc 2>/dev/null || echo 2)" "$@"
}

# stripped_bin BIN DEST: DEST becomes a tree of links to BIN's files where
# every program and library but the test executables is a copy without
# debugging information, as the product ships (the build keeps its own).
stripped_bin() {
  local bin=$1 dest=$2 strip
  case $(pe_machine "$bin/Engbridge.exe") in
    8664) strip=x86_64-w64-mingw32-strip ;;
    014c) strip=i686-w64-mingw32-strip ;;
    *) echo "no stripping tool for the machine of $bin/Engbridge.exe" >&2; return 1 ;;
  esac
  rm -rf "$dest"
  mkdir -p "$(dirname "$dest")"
  cp -al "$bin" "$dest" 2>/dev/null || cp -a "$bin" "$dest"
  find "$dest" -type f \( -name '*.exe' -o -name '*.dll' \) ! -name '*_tests.exe' -print0 |
    while IFS= read -r -d '' file; do
      "$strip" --strip-all -o "$file.stripped" "$file" && mv -f "$file.stripped" "$file" || return 1
    done
}
