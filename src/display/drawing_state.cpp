/*
 * Frees the four surfaces the drawing state owns when it goes.
 */
#include "drawing_state.h"

DrawingState::~DrawingState() {
    SDL_FreeSurface(stripUnderlay);
    SDL_FreeSurface(helpUnderlay);
    SDL_FreeSurface(mapUnderlay);
    SDL_FreeSurface(pictureSurface);
}
