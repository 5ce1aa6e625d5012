// The temperature page of CPageFormatter: 47 readings, 45 on the common curve and the
// two X-band transmitter readings on their own.
#include "PageFormatter.h"

void CPageFormatter::FormatTemperatures(std::string& page, bool good)
{
    // Common curve: byte 0 gives -69.70 and 255 gives 98.35; byte 106 gives 69.854 - 69.7 = 0.15.
    const auto t = [this](int index) { return Byte(index) * 0.659 - 69.7; };
    // Runs the other way: a higher byte means a lower temperature, from 103.80 at byte 0 to -1.52
    // at byte 255.
    const auto x = [this](int index) { return 103.8 - Byte(index) * 0.413; };

    // Unlike the other pages, %-7.2f left-aligns each value in seven columns, so 0.15 prints as
    // "0.15   " and the labels after it stay in place.
    page = good ? "+=+=+=+=+=+=+=+=+=  T E M P E R A T U R E S   +=+=+=+=+=+=+=+=+=\n\n"
                : "+=+=+Bad CRC+=+=+=  T E M P E R A T U R E S   +=+=+Bad CRC+=+=+=\n\n";

    page += "--------------------- H E A T   P I P E S ------------------------\n";
    // Byte indices follow the labels, not the block order: each reading's byte is fixed here
    // alone.
    AppendFormat(page, "HP1+X-Y: %-7.2f  HP2+X+Y: %-7.2f  HP2+X-Y: %-7.2f  HP2-X: %-7.2f\n", t(361), t(360), t(339),
                 t(340));
    AppendFormat(page, "HP3+X: %-7.2f    HP3-X: %-7.2f    HP4+X+Y: %-7.2f\n", t(362), t(359), t(358));

    page += "\n---------------------- S / C   F R A M E -------------------------\n";
    AppendFormat(page, "Top: %-7.2f      Bottom: %-7.2f   Back: %-7.2f     Side2: %-7.2f\n", t(354), t(355), t(356),
                 t(365));
    AppendFormat(page, "Side4: %-7.2f    S Ant: %-7.2f\n", t(357), t(366));

    page += "\n------------------------- T A N K S ------------------------------\n";
    AppendFormat(page, "MMH B3: %-7.2f   N2O4+X+Y: %-7.2f N2O4-X-Y: %-7.2f\n", t(325), t(364), t(363));
    AppendFormat(page, "NH3 B2: %-7.2f   Helium: %-7.2f\n", t(328), t(367));

    page += "\n--------------------- B A T T E R I E S --------------------------\n";
    AppendFormat(page, "Main B2: %-7.2f  Main B4: %-7.2f  Main B6: %-7.2f\n", t(329), t(330), t(331));
    AppendFormat(page, "Aux B1: %-7.2f   Aux B5: %-7.2f\n", t(327), t(326));

    page += "\n------------------ S O L A R   P A N E L S -----------------------\n";
    AppendFormat(page, "Panel 1: %-7.2f  Panel 2: %-7.2f  Panel 3: %-7.2f\n", t(332), t(333), t(334));
    AppendFormat(page, "Panel 4: %-7.2f  Panel 5: %-7.2f  Panel 6: %-7.2f\n", t(335), t(336), t(337));

    page += "\n------------------ B A T T E R Y   R E G S -----------------------\n";
    AppendFormat(page, "BCR 1: %-7.2f    BCR 2: %-7.2f    BCR 3: %-7.2f\n", t(322), t(324), t(323));

    page += "\n---------------------- M O D U L E S -----------------------------\n";
    AppendFormat(page, "IHU: %-7.2f      SEU: %-7.2f      EPU: %-7.2f\n", t(353), t(320), t(321));

    page += "\n------------------ T R A N S M I T T E R S -----------------------\n";
    AppendFormat(page, "V Tx: %-7.2f     U Tx: %-7.2f     U PA: %-7.2f     S1 Tx: %-7.2f\n", t(350), t(344), t(351),
                 t(347));
    // Bytes 299 and 300 are the only ones on this page outside 320..367 and the only ones read
    // with the X-band curve.
    AppendFormat(page, "S2 Tx: %-7.2f    X Tx: %-7.2f     TWTA X Tx: %-7.2f\n", t(348), x(299), x(300));

    page += "\n--------------------- R E C E I V E R S --------------------------\n";
    AppendFormat(page, "U&V: %-7.2f      L1: %-7.2f       L2: %-7.2f\n", t(345), t(346), t(338));
    AppendFormat(page, "S1-HF: %-7.2f    S2-C: %-7.2f\n", t(343), t(342));
}
