/* The test profiles Debian does not ship, made by LittleCMS: Display P3
 * (P3's primaries, D65, the sRGB curve), a picture's gamma of 1/1.8 on
 * sRGB's primaries, and Display P3 again with a copyright of 100,000
 * characters, too long for one JPEG marker; each written to the file
 * named. */
#include <lcms2.h>
#include <stdio.h>
#include <string.h>

static int write_profile(const char *path, const char *name, const cmsCIExyYTRIPLE *primaries,
                         cmsToneCurve *curve, const char *copyright)
{
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, primaries, curves);
    cmsMLU *description = cmsMLUalloc(NULL, 1);
    int ok = profile && description && cmsMLUsetASCII(description, "en", "US", name) &&
             cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLU *notice = copyright ? cmsMLUalloc(NULL, 1) : NULL;
    if (ok && copyright)
        ok = notice && cmsMLUsetASCII(notice, "en", "US", copyright) &&
             cmsWriteTag(profile, cmsSigCopyrightTag, notice);
    ok = ok && cmsSaveProfileToFile(profile, path);
    if (notice)
        cmsMLUfree(notice);
    cmsMLUfree(description);
    cmsCloseProfile(profile);
    return ok;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: colour_profiles P3.icc gamma18.icc P3-large.icc\n");
        return 2;
    }
    static char long_copyright[100001];
    memset(long_copyright, 'c', sizeof long_copyright - 1);
    const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve *srgb = cmsBuildParametricToneCurve(NULL, 4, srgb_curve);
    cmsToneCurve *gamma = cmsBuildGamma(NULL, 1.8);
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const cmsCIExyYTRIPLE srgb_primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    int ok = write_profile(argv[1], "Display P3", &p3, srgb, NULL) &&
             write_profile(argv[2], "Gamma 1.8", &srgb_primaries, gamma, NULL) &&
             write_profile(argv[3], "Display P3", &p3, srgb, long_copyright);
    cmsFreeToneCurve(srgb);
    cmsFreeToneCurve(gamma);
    return ok ? 0 : 1;
}
