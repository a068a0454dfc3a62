# make run   builds everything, lays out dist/ and runs the add-in in the substitute host under Wine
# make dist  builds everything and lays out dist/: the 32-bit modules and movies, dist/x64/ the
#            64-bit ones, dist/packages/ the installers Tessaly-<version>-x86.msi and -x64.msi
# make test  builds everything and runs every native and Wine test
#            T=NAMES   only these tests: names from build/*/tests.list or shell patterns,
#                      separated by commas or spaces (T=com_test, T='addin_*', T='swf_*,com_test')
#            CASE=TEXT only the cases whose name contains TEXT (testkit binaries)
# make goldens  renews the golden frames of the movies, on purpose only (README.md, Testing)
.PHONY: all build dist run test bench goldens clean setup

all: build

setup:
	@scripts/setup.sh

build:
	@scripts/build.sh

dist: build
	@ls -l dist/packages/

run: build
	@scripts/run-demo.sh

test:
	@scripts/run-tests.sh -t '$(T)' -c '$(CASE)'

bench:
	@scripts/run-bench.sh

goldens:
	@scripts/renew-goldens.sh

clean:
	rm -rf build dist
