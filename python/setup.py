"""pip install ./python: the pure-Python package; the libraries come with the SDK (see tarvex/_library.py)."""

from setuptools import setup

setup(
    name="tarvex",
    version="1.0.0",
    description="The Tarvex USB industrial camera from Python: numpy frames with no copy, simulated cameras",
    packages=["tarvex"],
    python_requires=">=3.7",
    install_requires=["numpy"],
)
