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

# Their export and import tables, then the tests under Wine and the traces of
# dbfconv.exe against the Linux dbfconv's, in one throw-away Wine prefix.
WIN_TRACES := build/windows/traces
test-windows: build-windows build-gcc
	scripts/check-dll build/windows/bin/dbasefilter.dll src/filter/exports.txt brindle.dll
	scripts/check-dll build/windows/bin/brindle.dll brindle/brindle.def
	scripts/check-dll build/windows/bin/dbfconv.exe /dev/null brindle.dll
	rm -rf $(WIN_TRACES) && build/gcc/bin/trace_tables $(WIN_TRACES)/tables
	scripts/wine-run --session sh -c 's=0; ctest --preset windows -j $(JOBS) || s=1; \
	  scripts/compare-traces build/gcc/bin/dbfconv build/windows/bin/dbfconv.exe $(WIN_TRACES)/out \
	    samples/*.dbf $(WIN_TRACES)/tables/*.dbf || s=1; exit $$s'

# Release archives in build/dist/: a zip of the Windows build, a tarball of
# the Linux one.
dist: build-gcc build-windows
	scripts/make-dist

demo: build-gcc
	build/gcc/bin/dbfconv samples/people.dbf

clean:
	rm -rf build
