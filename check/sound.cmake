if(BRIEFWART_WIDGETS)
    target_sources(briefwart_gui PRIVATE
        MpegPlayer.h
        untMainSound.cpp
        untMainAlert.cpp
    )
endif()
