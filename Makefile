# The project's commands. `make test` is what CI runs; `make demo` converts a
# sample table. Build trees live under build/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all test demo deps build-gcc test-gcc test-clang clean build-windows test-windows dist

all: build-gcc

deps:
	@scripts/ensure-packages

build-gcc: deps
	cmake --preset gcc >/dev/null
	cmake --build --preset gcc -j $(JOBS)

test-gcc: build-gcc
	ctest --preset gcc -j $(JOBS)

test-clang: deps
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang -j $(JOBS)

test: test-gcc test-clang

# The Windows x64 DLLs, cross-built with MinGW-w64.
build-windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# Their export and import tables, then the tests under Wine, in one throw-away
# Wine prefix for the whole run.
test-windows: build-windows
	scripts/check-dll build/windows/bin/dbasefilter.dll src/filter/exports.txt brindle.dll
	scripts/check-dll build/windows/bin/brindle.dll brindle/brindle.def
	scripts/wine-run --session ctest --preset windows -j $(JOBS)

# Release archives in build/dist/: a zip of the Windows build, a tarball of
# the Linux one.
dist: build-gcc build-windows
	scripts/make-dist

demo: build-gcc
	build/gcc/bin/dbfconv samples/people.dbf

clean:
	rm -rf build
