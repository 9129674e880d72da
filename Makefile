# The project's commands. `make test` is what CI runs; `make demo` converts a
# sample table. Build trees live under build/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all test demo deps build-gcc test-gcc test-clang clean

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

demo: build-gcc
	build/gcc/bin/dbfconv samples/people.dbf

clean:
	rm -rf build
