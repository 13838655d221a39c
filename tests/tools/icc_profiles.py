# SPDX-License-Identifier: MIT
"""ICC profiles for the tests, made in memory by LittleCMS (the liblcms2 that Pillow's
ImageCms is built on), through ctypes: RGB profiles by their primaries and tone curve,
grey profiles by their tone curve, and a CMYK profile whose one table turns ink into
Lab by a smooth formula of our own."""
import ctypes
import ctypes.util
import math

_lcms = ctypes.CDLL(ctypes.util.find_library("lcms2") or "liblcms2.so.2")


class _xyY(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("Y", ctypes.c_double)]


class _Primaries(ctypes.Structure):
    _fields_ = [("red", _xyY), ("green", _xyY), ("blue", _xyY)]


_p = ctypes.c_void_p
_lcms.cmsBuildGamma.restype = _p
_lcms.cmsBuildGamma.argtypes = [_p, ctypes.c_double]
_lcms.cmsBuildParametricToneCurve.restype = _p
_lcms.cmsBuildParametricToneCurve.argtypes = [_p, ctypes.c_int, ctypes.POINTER(ctypes.c_double)]
_lcms.cmsCreateRGBProfile.restype = _p
_lcms.cmsCreateRGBProfile.argtypes = [ctypes.POINTER(_xyY), ctypes.POINTER(_Primaries),
                                      ctypes.POINTER(_p)]
_lcms.cmsCreateGrayProfile.restype = _p
_lcms.cmsCreateGrayProfile.argtypes = [ctypes.POINTER(_xyY), _p]
_lcms.cmsCreateProfilePlaceholder.restype = _p
_lcms.cmsCreateProfilePlaceholder.argtypes = [_p]
_lcms.cmsMLUalloc.restype = _p
_lcms.cmsMLUalloc.argtypes = [_p, ctypes.c_uint]
_lcms.cmsMLUsetASCII.argtypes = [_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
_lcms.cmsWriteTag.argtypes = [_p, ctypes.c_uint, _p]
_lcms.cmsSaveProfileToMem.argtypes = [_p, _p, ctypes.POINTER(ctypes.c_uint)]
_lcms.cmsCloseProfile.argtypes = [_p]
_lcms.cmsSetHeaderRenderingIntent.argtypes = [_p, ctypes.c_uint]
_lcms.cmsSetColorSpace.argtypes = [_p, ctypes.c_uint]
_lcms.cmsSetPCS.argtypes = [_p, ctypes.c_uint]
_lcms.cmsSetDeviceClass.argtypes = [_p, ctypes.c_uint]
_lcms.cmsSetProfileVersion.argtypes = [_p, ctypes.c_double]
_lcms.cmsPipelineAlloc.restype = _p
_lcms.cmsPipelineAlloc.argtypes = [_p, ctypes.c_uint, ctypes.c_uint]
_lcms.cmsStageAllocCLut16bit.restype = _p
_lcms.cmsStageAllocCLut16bit.argtypes = [_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, _p]
_SAMPLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_uint16),
                            ctypes.POINTER(ctypes.c_uint16), _p)
_lcms.cmsStageSampleCLut16bit.argtypes = [_p, _SAMPLER, _p, ctypes.c_uint]
_lcms.cmsPipelineInsertStage.argtypes = [_p, ctypes.c_int, _p]
_lcms.cmsStageAllocToneCurves.restype = _p
_lcms.cmsStageAllocToneCurves.argtypes = [_p, ctypes.c_uint, _p]
_lcms.cmsD50_xyY.restype = ctypes.POINTER(_xyY)


def _signature(text):
    return int.from_bytes(text.encode(), "big")


D65 = (0.3127, 0.3290)
ADOBE_RGB = ((0.64, 0.33), (0.21, 0.71), (0.15, 0.06))
DISPLAY_P3 = ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060))


def _named(profile, name, intent):
    description = _lcms.cmsMLUalloc(None, 1)
    _lcms.cmsMLUsetASCII(description, b"en", b"US", name.encode())
    _lcms.cmsWriteTag(profile, _signature("desc"), description)
    _lcms.cmsSetHeaderRenderingIntent(profile, intent)
    size = ctypes.c_uint(0)
    _lcms.cmsSaveProfileToMem(profile, None, ctypes.byref(size))
    data = ctypes.create_string_buffer(size.value)
    _lcms.cmsSaveProfileToMem(profile, data, ctypes.byref(size))
    _lcms.cmsCloseProfile(profile)
    return data.raw[:size.value]


def _srgb_curve():
    parameters = (ctypes.c_double * 5)(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045)
    return _lcms.cmsBuildParametricToneCurve(None, 4, parameters)


def rgb_profile(name, primaries, gamma=None, white=D65, intent=0):
    """An RGB matrix profile; gamma None gives sRGB's tone curve (as Display P3 has)."""
    white_point = _xyY(white[0], white[1], 1.0)
    triple = _Primaries(*(_xyY(x, y, 1.0) for x, y in primaries))
    curve = _srgb_curve() if gamma is None else _lcms.cmsBuildGamma(None, gamma)
    curves = (_p * 3)(curve, curve, curve)
    return _named(_lcms.cmsCreateRGBProfile(ctypes.byref(white_point), ctypes.byref(triple), curves),
                  name, intent)


def srgb_profile(name="sRGB built-in"):
    """sRGB by its primaries and curve, as a file would bring it."""
    return rgb_profile(name, ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06)))


def gray_profile(name, gamma):
    return _named(_lcms.cmsCreateGrayProfile(_lcms.cmsD50_xyY(), _lcms.cmsBuildGamma(None, gamma)),
                  name, 0)


def _ink_to_lab(c, m, y, k):
    """A smooth printing model of our own: ink absorbs its colour, black all, in sRGB
    light, then sRGB (D50-adapted) to Lab."""
    rgb = [(1 - c) * (1 - k * 0.92), (1 - m) * (1 - k * 0.95), (1 - y) * (1 - k * 0.9)]
    linear = [v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4 for v in rgb]
    matrix = ((0.4360, 0.3851, 0.1431), (0.2225, 0.7169, 0.0606), (0.0139, 0.0971, 0.7141))
    white = (0.9642, 1.0, 0.8249)
    xyz = [sum(row[i] * linear[i] for i in range(3)) / w for row, w in zip(matrix, white)]
    f = [t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116 for t in xyz]
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])


def cmyk_profile(name="kohost test CMYK", grid=9):
    """A CMYK input profile: one table (AToB0, as flat curves, the grid and flat
    curves) from ink to Lab."""
    profile = _lcms.cmsCreateProfilePlaceholder(None)
    _lcms.cmsSetProfileVersion(profile, 4.3)
    _lcms.cmsSetDeviceClass(profile, _signature("scnr"))
    _lcms.cmsSetColorSpace(profile, _signature("CMYK"))
    _lcms.cmsSetPCS(profile, _signature("Lab "))

    @_SAMPLER
    def sample(inputs, outputs, _cargo):
        lab = _ink_to_lab(*(inputs[i] / 65535 for i in range(4)))
        # Lab in 16 bits, as ICC version 4 encodes it.
        values = (lab[0] / 100 * 65535, (lab[1] + 128) * 257, (lab[2] + 128) * 257)
        for i, v in enumerate(values):
            outputs[i] = max(0, min(65535, int(round(v))))
        return 1

    pipeline = _lcms.cmsPipelineAlloc(None, 4, 3)
    table = _lcms.cmsStageAllocCLut16bit(None, grid, 4, 3, None)
    _lcms.cmsStageSampleCLut16bit(table, sample, None, 0)
    at_end = 1
    _lcms.cmsPipelineInsertStage(pipeline, at_end, _lcms.cmsStageAllocToneCurves(None, 4, None))
    _lcms.cmsPipelineInsertStage(pipeline, at_end, table)
    _lcms.cmsPipelineInsertStage(pipeline, at_end, _lcms.cmsStageAllocToneCurves(None, 3, None))
    _lcms.cmsWriteTag(profile, _signature("A2B0"), pipeline)
    return _named(profile, name, 0)
