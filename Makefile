# The two entry points of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: deps release test-build run test clean

deps:
	@bash scripts/install-deps

release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

test-build: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEVOZODID_TEST_HOOKS=ON
	cmake --build build/test -j $(JOBS)

run: release
	./build/release/vevozodid

test: test-build
	@bash scripts/run-tests build/test

clean:
	rm -rf build dist
