# make run  - install what is missing, build, start the application
# make test - install what is missing, build, run every test
# make fuzz - build the fuzzing harnesses with clang, run each FUZZ_SECONDS (default 60)
# make art  - redraw the pixel art and the skeleton clip from ui/art/make_art.py
# make package - build the published application and its Debian package into build/package
# make backend - run the local backend stand-in in the foreground (Ctrl-C stops it)
.PHONY: setup build run test bench fuzz format clean backend backend-stop package art

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORPIN_BUILD_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@scripts/run.sh

test:
	@scripts/setup.sh packages
	@scripts/test.sh

backend: setup
	@scripts/backend.sh run

backend-stop:
	@scripts/backend.sh stop

package: setup
	@scripts/package.sh

bench: build
	@scripts/bench.sh

fuzz:
	@scripts/setup.sh fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh

art:
	@scripts/setup.sh art
	@python3 ui/art/make_art.py --video

format:
	@clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')

clean:
	rm -rf build
